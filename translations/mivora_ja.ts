<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja" sourcelanguage="zh_CN">
<context>
    <name>Mivora</name>
<message><source>对方会看不到你的画面。可以在「设置 → 隐私和安全性 → 摄像头」里打开「让桌面应用访问你的摄像头」。</source><translation>相手にはあなたの映像が見えません。「設定 → プライバシーとセキュリティ → カメラ」で「デスクトップ アプリがカメラにアクセスできるようにする」をオンにしてください。</translation></message>
<message><source>位置：设置 → 隐私和安全性 → 麦克风，打开「让桌面应用访问你的麦克风」。</source><translation>場所：設定 → プライバシーとセキュリティ → マイク で「デスクトップ アプリがマイクにアクセスできるようにする」をオンにしてください。</translation></message>
<message><source>点「安装」后 Mivora 会关闭，装好新版本后自动重新打开。</source><translation>「インストール」を押すと Mivora が閉じ、新しいバージョンをインストールしてから再び開きます。</translation></message>
<message><source>%s 位订阅者</source><translation>登録者 %s 人</translation></message>
<message><source>1 位订阅者</source><translation>登録者 1 人</translation></message>
<message><source>%s 加入</source><translation>%s に参加</translation></message>
<message><source>[频道] %s</source><translation>[チャンネル] %s</translation></message>
<message><source>「%s」会离开这个频道。公开频道他还能自己再加入。</source><translation>「%s」をチャンネルから外します。公開チャンネルなので自分で再参加できます。</translation></message>
<message><source>「%s」会离开这个频道，需要你重新邀请才能回来。</source><translation>「%s」をチャンネルから外します。戻るにはあなたの招待が必要です。</translation></message>
<message><source>上传太频繁，请稍后再试</source><translation>アップロードが多すぎます。しばらくしてからもう一度お試しください</translation></message>
<message><source>举报太频繁，请稍后再试</source><translation>通報が多すぎます。しばらくしてからもう一度お試しください</translation></message>
<message><source>举报这条内容</source><translation>この投稿を通報</translation></message>
<message><source>之前发出去的邀请和链接都会失效，已经加入的订阅者不受影响。</source><translation>これまでに送った招待とリンクは無効になります。参加済みの登録者には影響しません。</translation></message>
<message><source>你创建的频道已经太多了</source><translation>作成したチャンネルが多すぎます</translation></message>
<message><source>你已不在这个频道里</source><translation>このチャンネルにはもう参加していません</translation></message>
<message><source>允许表情回应</source><translation>リアクションを許可</translation></message>
<message><source>允许转发和保存</source><translation>転送と保存を許可</translation></message>
<message><source>公开频道</source><translation>公開チャンネル</translation></message>
<message><source>公开频道：拿到频道名片的人都能查看和加入</source><translation>公開チャンネル：チャンネルカードを持つ人は誰でも閲覧・参加できます</translation></message>
<message><source>公开：拿到频道名片的人都能查看和加入</source><translation>公開：チャンネルカードを持つ人は誰でも閲覧・参加できます</translation></message>
<message><source>关闭后订阅者不能转发、复制、保存频道里的内容</source><translation>オフにすると、登録者はチャンネルの投稿を転送・コピー・保存できません</translation></message>
<message><source>内容不能是空的</source><translation>内容を入力してください</translation></message>
<message><source>分享频道</source><translation>チャンネルを共有</translation></message>
<message><source>删除后所有订阅者都看不到。</source><translation>削除すると、登録者は誰も見られなくなります。</translation></message>
<message><source>删除后所有订阅者都看不到这个频道和里面的内容。</source><translation>削除すると、登録者は誰もこのチャンネルとその投稿を見られなくなります。</translation></message>
<message><source>删除这 %s 条内容？</source><translation>この %s 件の投稿を削除しますか？</translation></message>
<message><source>删除这条内容？</source><translation>この投稿を削除しますか？</translation></message>
<message><source>删除频道</source><translation>チャンネルを削除</translation></message>
<message><source>加入频道</source><translation>チャンネルに参加</translation></message>
<message><source>加入频道后才能这样做</source><translation>この操作にはチャンネルへの参加が必要です</translation></message>
<message><source>加载更多</source><translation>さらに読み込む</translation></message>
<message><source>博主不允许转发这个频道的内容</source><translation>オーナーがこのチャンネルの投稿の転送を許可していません</translation></message>
<message><source>博主不能退订自己的频道，可以删除频道</source><translation>オーナーは自分のチャンネルの登録を解除できません。チャンネルを削除することはできます</translation></message>
<message><source>博主关闭了表情回应</source><translation>オーナーがリアクションをオフにしました</translation></message>
<message><source>参数不对</source><translation>パラメーターが正しくありません</translation></message>
<message><source>发出超过 1 小时，不能再修改</source><translation>送信から 1 時間以上経っているため、編集できません</translation></message>
<message><source>发布到频道…</source><translation>チャンネルに投稿…</translation></message>
<message><source>发给好友或群，对方点开就能加入</source><translation>友達やグループに送ると、開くだけで参加できます</translation></message>
<message><source>只有你能看到谁订阅了</source><translation>登録者を見られるのはあなただけです</translation></message>
<message><source>只有你能看到这个列表。订阅者之间互相看不到，也不知道频道是谁创建的。</source><translation>このリストを見られるのはあなただけです。登録者同士はお互いを見られず、チャンネルの作成者もわかりません。</translation></message>
<message><source>只有博主可以删除频道里的内容</source><translation>チャンネルの投稿を削除できるのはオーナーだけです</translation></message>
<message><source>只有博主可以发内容</source><translation>投稿できるのはオーナーだけです</translation></message>
<message><source>只有博主可以这样做</source><translation>この操作ができるのはオーナーだけです</translation></message>
<message><source>只有收到你邀请的人才能查看和加入</source><translation>招待した人だけが閲覧・参加できます</translation></message>
<message><source>名称和简介</source><translation>名前と紹介</translation></message>
<message><source>头像没有上传成功，可以在频道资料里再换</source><translation>アイコンをアップロードできませんでした。チャンネル情報からあとで変更できます</translation></message>
<message><source>已加入频道</source><translation>チャンネルに参加しました</translation></message>
<message><source>已加入，点开查看</source><translation>参加済み。タップして表示</translation></message>
<message><source>已发送到 %s</source><translation>%s に送信しました</translation></message>
<message><source>已改为公开频道</source><translation>公開チャンネルに変更しました</translation></message>
<message><source>已改为私有频道</source><translation>非公開チャンネルに変更しました</translation></message>
<message><source>已移出频道</source><translation>チャンネルから外しました</translation></message>
<message><source>已退订</source><translation>登録を解除しました</translation></message>
<message><source>已重置，旧的邀请已失效</source><translation>リセットしました。以前の招待は無効です</translation></message>
<message><source>把频道「%s」发给「%s」？</source><translation>チャンネル「%s」を「%s」に送りますか？</translation></message>
<message><source>拿到频道名片的人都能查看和加入</source><translation>チャンネルカードを持つ人は誰でも閲覧・参加できます</translation></message>
<message><source>文件没有上传好，请重新发送</source><translation>ファイルのアップロードが完了していません。もう一度送信してください</translation></message>
<message><source>新建频道</source><translation>新しいチャンネル</translation></message>
<message><source>有新内容时不响铃、不弹通知</source><translation>新しい投稿があっても音や通知を出しません</translation></message>
<message><source>查看频道</source><translation>チャンネルを見る</translation></message>
<message><source>私有频道</source><translation>非公開チャンネル</translation></message>
<message><source>私有频道只有博主可以邀请</source><translation>非公開チャンネルに招待できるのはオーナーだけです</translation></message>
<message><source>私有频道：只有收到你邀请的人才能查看和加入</source><translation>非公開チャンネル：招待した人だけが閲覧・参加できます</translation></message>
<message><source>私有：只有收到你邀请的人才能查看和加入</source><translation>非公開：招待した人だけが閲覧・参加できます</translation></message>
<message><source>移出</source><translation>外す</translation></message>
<message><source>移出频道</source><translation>チャンネルから外す</translation></message>
<message><source>简介</source><translation>紹介</translation></message>
<message><source>简介（可不填）</source><translation>紹介（任意）</translation></message>
<message><source>订阅者</source><translation>登録者</translation></message>
<message><source>订阅者 %s</source><translation>登録者 %s</translation></message>
<message><source>订阅者可以给内容点表情，只显示数量，不显示是谁</source><translation>登録者は投稿にリアクションできます。数だけが表示され、誰かは表示されません</translation></message>
<message><source>让之前发出去的邀请失效</source><translation>以前の招待を無効にする</translation></message>
<message><source>请填写频道名称</source><translation>チャンネル名を入力してください</translation></message>
<message><source>还没有订阅者</source><translation>まだ登録者はいません</translation></message>
<message><source>这个频道不存在或已被删除</source><translation>このチャンネルは存在しないか、削除されました</translation></message>
<message><source>这个频道已被博主删除</source><translation>このチャンネルはオーナーによって削除されました</translation></message>
<message><source>这是私有频道，退订后需要博主重新邀请才能回来。</source><translation>これは非公開チャンネルです。登録を解除すると、戻るにはオーナーの再招待が必要です。</translation></message>
<message><source>这是私有频道，需要博主的邀请才能查看</source><translation>これは非公開チャンネルです。閲覧するにはオーナーの招待が必要です</translation></message>
<message><source>这条内容已经被删除</source><translation>この投稿は削除されました</translation></message>
<message><source>退订</source><translation>登録解除</translation></message>
<message><source>退订后不再收到这个频道的内容。</source><translation>登録を解除すると、このチャンネルの投稿は届かなくなります。</translation></message>
<message><source>退订频道</source><translation>チャンネルの登録を解除</translation></message>
<message><source>邀请你订阅频道</source><translation>チャンネルへの登録に招待しています</translation></message>
<message><source>邀请已失效</source><translation>招待は無効になりました</translation></message>
<message><source>邀请链接</source><translation>招待リンク</translation></message>
<message><source>重置</source><translation>リセット</translation></message>
<message><source>重置邀请链接</source><translation>招待リンクをリセット</translation></message>
<message><source>链接已复制</source><translation>リンクをコピーしました</translation></message>
<message><source>频道名片</source><translation>チャンネルカード</translation></message>
<message><source>频道名称</source><translation>チャンネル名</translation></message>
<message><source>频道头像</source><translation>チャンネルのアイコン</translation></message>
<message><source>频道已创建</source><translation>チャンネルを作成しました</translation></message>
<message><source>频道已删除</source><translation>チャンネルを削除しました</translation></message>
<message><source>频道类型</source><translation>チャンネルの種類</translation></message>
<message><source>频道资料</source><translation>チャンネル情報</translation></message>
<message><source>频道里只有你能发内容，订阅者不能回复。订阅者看不到彼此，也看不到这个频道是谁创建的。</source><translation>チャンネルに投稿できるのはあなただけで、登録者は返信できません。登録者同士はお互いを見られず、チャンネルの作成者もわかりません。</translation></message>
<message><source>频道链接</source><translation>チャンネルリンク</translation></message>
<message><source>浏览器已阻止通知，收不到新消息提醒。</source><translation>ブラウザが通知をブロックしているため、新しいメッセージの通知が届きません。</translation></message>
<message><source>通知已关闭，收不到新消息提醒。</source><translation>通知がオフのため、新しいメッセージの通知が届きません。</translation></message>
<message><source>开启通知，及时收到新消息。</source><translation>通知をオンにすると、新しいメッセージをすぐに受け取れます。</translation></message>
<message><source>怎么开启</source><translation>オンにする方法</translation></message>
<message><source>系统已关闭 Mivora 的通知</source><translation>システム設定で Mivora の通知がオフになっています</translation></message>
<message><source>系统通知还没开启</source><translation>システム通知がまだオンになっていません</translation></message>
<message><source>点「去设置」，打开「允许通知」。</source><translation>「設定へ」を押して「通知を許可」をオンにしてください。</translation></message>
<message><source>开启后，不在 Mivora 里也能收到新消息通知。</source><translation>オンにすると、Mivora を開いていなくても新しいメッセージの通知が届きます。</translation></message>
<message><source>复制视频</source><translation>動画をコピー</translation></message>
<message><source>复制图片</source><translation>画像をコピー</translation></message>
<message><source>视频已复制，可以粘贴到任何会话</source><translation>動画をコピーしました。どのトークにも貼り付けられます</translation></message>
<message><source>图片已复制，可以粘贴到任何会话</source><translation>画像をコピーしました。どのトークにも貼り付けられます</translation></message>
<message><source>这台设备还不能复制图片和视频</source><translation>この端末ではまだ画像や動画をコピーできません</translation></message>
<message><source>复制失败</source><translation>コピーできませんでした</translation></message>
<message><source>网页版只能复制图片</source><translation>Web 版では画像しかコピーできません</translation></message>
<message><source>这张名片已失效</source><translation>このカードは無効になりました</translation></message>
<message><source>主题</source><translation>件名</translation></message>
<message><source>公司</source><translation>会社</translation></message>
<message><source>内容</source><translation>内容</translation></message>
<message><source>加密方式</source><translation>暗号化方式</translation></message>
<message><source>号码</source><translation>番号</translation></message>
<message><source>图片里没有找到二维码</source><translation>画像に QR コードが見つかりません</translation></message>
<message><source>地理位置</source><translation>位置情報</translation></message>
<message><source>复制链接</source><translation>リンクをコピー</translation></message>
<message><source>姓名</source><translation>氏名</translation></message>
<message><source>对准二维码</source><translation>QR コードを枠に合わせてください</translation></message>
<message><source>收件人</source><translation>宛先</translation></message>
<message><source>文字</source><translation>テキスト</translation></message>
<message><source>无密码</source><translation>パスワードなし</translation></message>
<message><source>是</source><translation>はい</translation></message>
<message><source>用浏览器打开</source><translation>ブラウザで開く</translation></message>
<message><source>电子邮件</source><translation>メール</translation></message>
<message><source>电话</source><translation>電話</translation></message>
<message><source>电话号码</source><translation>電話番号</translation></message>
<message><source>短信</source><translation>SMS</translation></message>
<message><source>经纬度</source><translation>緯度・経度</translation></message>
<message><source>网址</source><translation>URL</translation></message>
<message><source>网络名称</source><translation>ネットワーク名</translation></message>
<message><source>联系人</source><translation>連絡先</translation></message>
<message><source>这不是 Mivora 的二维码，下面是它的内容。</source><translation>これは Mivora の QR コードではありません。内容は以下のとおりです。</translation></message>
<message><source>这是外部网站，要用浏览器打开。请确认来源可靠，不要在陌生网页输入账号、密码、验证码或付款信息。</source><translation>これは外部のウェブサイトで、ブラウザで開きます。信頼できる提供元か確認し、知らないページにアカウント、パスワード、確認コード、支払い情報を入力しないでください。</translation></message>
<message><source>隐藏网络</source><translation>非公開ネットワーク</translation></message>
<message><source>开启浏览器通知，网页不在前面时也能收到新消息。</source><translation>ブラウザの通知をオンにすると、ページが前面にないときも新しいメッセージを受け取れます。</translation></message>
<message><source>浏览器已阻止通知</source><translation>ブラウザが通知をブロックしています</translation></message>
<message><source>浏览器通知还没开启</source><translation>ブラウザの通知がまだオンになっていません</translation></message>
<message><source>点地址栏左边的网站设置图标，把「通知」改成允许，再刷新页面。</source><translation>アドレスバー左側のサイト設定アイコンをクリックし、「通知」を許可に変更してからページを再読み込みしてください。</translation></message>
<message><source>开启后，网页不在前面时也能收到新消息通知。</source><translation>オンにすると、ページが前面にないときも新しいメッセージの通知が届きます。</translation></message>
<message><source>上一个</source><translation>前へ</translation></message>
<message><source>下一个</source><translation>次へ</translation></message>
<message><source>已保存</source><translation>保存しました</translation></message>
<message><source>已保存 %s 个</source><translation>%s 件保存しました</translation></message>
<message><source>界面大小</source><translation>画面の大きさ</translation></message>
<message><source>%s（默认）</source><translation>%s（デフォルト）</translation></message>
<message><source>稍后</source><translation>あとで</translation></message>
<message><source>安装</source><translation>インストール</translation></message>
<message><source>新版本已下载</source><translation>新しいバージョンをダウンロードしました</translation></message>
<message><source>正在下载新版本 %s%</source><translation>アップデートをダウンロード中 %s%</translation></message>
<message><source>点「安装」后 Mivora 会退出并打开安装窗口。把 Mivora 拖到「应用程序」文件夹，提示已存在时选「替换」，再打开 Mivora 即可。</source><translation>「インストール」を押すと Mivora が終了し、インストール画面が開きます。Mivora を「アプリケーション」フォルダにドラッグし、すでに存在すると表示されたら「置き換える」を選んでから Mivora を開いてください。</translation></message>
<message><source>对方会看不到你的画面。可以在「系统设置 → 隐私与安全性 → 相机」里打开 Mivora。</source><translation>相手にはあなたの映像が見えません。「システム設定 → プライバシーとセキュリティ → カメラ」で Mivora をオンにしてください。</translation></message>
<message><source>位置：系统设置 → 隐私与安全性 → 麦克风，打开 Mivora。</source><translation>場所：システム設定 → プライバシーとセキュリティ → マイク で Mivora をオンにしてください。</translation></message>
<message><source>录语音要用麦克风。请在系统设置里允许 Mivora 使用麦克风。</source><translation>音声メッセージの録音にはマイクが必要です。システム設定で Mivora にマイクの使用を許可してください。</translation></message>
<message><source>松手即可发送</source><translation>指を離すと送信</translation></message>
<message><source>电脑客户端的文字稍大一点</source><translation>デスクトップアプリの文字を少し大きくしました</translation></message>
<message><source>电脑客户端整体放大到大约 1.2 倍</source><translation>デスクトップアプリ全体を約 1.2 倍に拡大しました</translation></message>
<message><source>Mac 上拖进文件、粘贴图片和视频会进入发送预览</source><translation>Mac でファイルをドロップしたり画像や動画を貼り付けたりすると、送信プレビューが開きます</translation></message>
<message><source>Mac 上把文件拖进对话、粘贴图片和视频，会进入发送预览</source><translation>Mac でファイルをトークにドラッグしたり画像や動画を貼り付けたりすると、送信プレビューが開きます</translation></message>
<message><source>电脑和电脑网页可以把文件拖进对话，松手后先预览再发送</source><translation>デスクトップと Web 版では、ファイルをトークにドラッグし、送信前にプレビューできます</translation></message>
<message><source>复制的图片和视频可以粘贴到对话框，同样先预览</source><translation>コピーした画像や動画をメッセージ欄に貼り付けられます。こちらも送信前にプレビューします</translation></message>
<message><source>网页上的视频不再误报打不开，点一下就能播放</source><translation>Web 版で動画が開けないという誤表示がなくなり、タップするだけで再生できます</translation></message>
<message><source>电脑上打开图片和视频先留着工具栏，画面避开上下横条</source><translation>デスクトップで画像や動画を開いたときにツールバーが残り、表示が上下のバーに重ならなくなりました</translation></message>
<message><source>Mac 上回车直接发送，Shift 加回车换行</source><translation>Mac では Return で送信、Shift+Return で改行します</translation></message>
<message><source>需要下载新版本</source><translation>新しいバージョンのダウンロードが必要です</translation></message>
<message><source>这个版本太旧，需要重新下载才能继续使用。</source><translation>このバージョンは古すぎます。引き続き利用するには新しいバージョンをダウンロードしてください。</translation></message>
<message><source>当前版本</source><translation>現在のバージョン</translation></message>
<message><source>最新版本</source><translation>最新バージョン</translation></message>
<message><source>下载新版本</source><translation>新しいバージョンをダウンロード</translation></message>
<message><source>版本 %s</source><translation>バージョン %s</translation></message>
<message><source>修好了图片打不开、验证码发不出去</source><translation>画像が開けない問題と確認コードが送信できない問題を修正しました</translation></message>
<message><source>通信改为加密连接；新设备登录要验证码</source><translation>通信を暗号化しました。新しい端末でのログインには確認コードが必要です</translation></message>
<message><source>a.b 变了就必须下载新版本，c 的优化可以先不更</source><translation>a.b が変わると新しいバージョンのダウンロードが必要です。c の改善はすぐに更新しなくても構いません</translation></message>
<message><source>新设备登录这个账号时，要先填邮箱验证码</source><translation>新しい端末でこのアカウントにログインするときは、まずメールの確認コードを入力します</translation></message>
<message><source>新设备需要邮箱验证码</source><translation>新しい端末にはメールの確認コードが必要です</translation></message>
<message><source>自定义 ID 可以随时改，清空后别人也能用这个 ID</source><translation>カスタム ID はいつでも変更できます。消去すると、その ID は他の人も使えるようになります</translation></message>
<message><source>新设备登录</source><translation>新しい端末でのログイン</translation></message>
<message><source>这台设备第一次登录这个账号，需要邮箱验证码。</source><translation>この端末でこのアカウントに初めてログインするため、メールの確認コードが必要です。</translation></message>
<message><source>点 ID 可以修改。设置后别人看到的就是这个。</source><translation>ID をクリックすると変更できます。設定すると、他の人にはこの ID が表示されます。</translation></message>
<message><source>4 到 16 位英文或数字。清空后别人看到固定数字 ID，这个自定义 ID 其他人也可以再用。</source><translation>英数字 4〜16 文字。消去すると他の人には固定の数字 ID が表示され、このカスタム ID は他の人も使えるようになります。</translation></message>
<message><source>换设备登录会带上最近聊天和收藏夹</source><translation>端末を変えてログインしても、最近のトークとお気に入りが引き継がれます</translation></message>
<message><source>消息时间按你的时区显示；官方公告第一条已改到正确时间</source><translation>メッセージの時刻がお使いのタイムゾーンで表示されるようになりました。最初の公式アナウンスの時刻を修正しました</translation></message>
<message><source>自定义 ID 设置成功后不再误报连不上；资料页只显示一个 ID</source><translation>カスタム ID の設定後に接続できないと誤表示されなくなりました。プロフィールには ID が 1 つだけ表示されます</translation></message>
<message><source>未同意的好友申请里，对方改了 ID 会跟着变</source><translation>未承認の友達申請で、相手が ID を変更すると表示も変わるようになりました</translation></message>
<message><source>可以设置自定义 ID，别人看到的就是这个；加号里可以扫一扫，资料页能出示和保存二维码</source><translation>他の人に表示されるカスタム ID を設定できます。プラスメニューからスキャンでき、プロフィールで QR コードを表示・保存できます</translation></message>
<message><source>版本信息里可以访问官网</source><translation>バージョン情報から公式サイトにアクセスできます</translation></message>
<message><source>访问官网</source><translation>公式サイトを見る</translation></message>
<message><source>自定义 ID</source><translation>カスタム ID</translation></message>
<message><source>自定义 ID 只能用 4 到 16 位英文或数字</source><translation>カスタム ID は英数字 4〜16 文字のみです</translation></message>
<message><source>自定义 ID 一天只能改一次</source><translation>カスタム ID の変更は 1 日 1 回までです</translation></message>
<message><source>该ID无法使用，请更换其他</source><translation>この ID は使用できません。別の ID にしてください</translation></message>
<message><source>未设置。设置后别人看到的就是这个 ID。</source><translation>未設定です。設定すると、他の人にはこの ID が表示されます。</translation></message>
<message><source>已清除自定义 ID，别人将看到固定数字 ID</source><translation>カスタム ID を消去しました。他の人には固定の数字 ID が表示されます</translation></message>
<message><source>自定义 ID 已更新</source><translation>カスタム ID を更新しました</translation></message>
<message><source>点右侧修改。设置后别人看到的就是这个。一天只能改一次。</source><translation>右側をクリックして変更します。設定すると、他の人にはこの ID が表示されます。変更は 1 日 1 回までです。</translation></message>
<message><source>4 到 16 位英文或数字。这个 ID 别人用过就不能再设。一天只能改一次。清空后别人看到的是固定数字 ID。</source><translation>英数字 4〜16 文字。他の人が使ったことのある ID は設定できません。変更は 1 日 1 回までです。消去すると、他の人には固定の数字 ID が表示されます。</translation></message>
<message><source>固定数字 ID</source><translation>固定の数字 ID</translation></message>
<message><source>二维码</source><translation>QR コード</translation></message>
<message><source>扫一扫</source><translation>スキャン</translation></message>
<message><source>对准 Mivora 二维码</source><translation>Mivora の QR コードを枠に合わせてください</translation></message>
<message><source>该二维码不能识别</source><translation>この QR コードは認識できません</translation></message>
<message><source>保存到手机</source><translation>ピクチャに保存</translation></message>
<message><source>已保存到相册</source><translation>ピクチャに保存しました</translation></message>
<message><source>保存没有成功</source><translation>保存できませんでした</translation></message>
<message><source>网页版请截图保存</source><translation>Web 版ではスクリーンショットで保存してください</translation></message>
<message><source>遇到异常操作时提示「服务器繁忙，请稍后操作」</source><translation>異常な操作があると「サーバーが混み合っています。しばらくしてからお試しください」と表示されるようになりました</translation></message>
<message><source>服务器繁忙，请稍后操作</source><translation>サーバーが混み合っています。しばらくしてからお試しください</translation></message>
<message><source>同一账号最多 5 台设备同时在线、都能收到消息，两台同类设备不再互相顶下线；第 6 台登录时，最早登录的那台退出</source><translation>1 つのアカウントで最大 5 台の端末が同時にオンラインになり、すべてでメッセージを受信できます。同じ種類の端末 2 台が互いにログアウトさせることもなくなりました。6 台目がログインすると、最初にログインした端末がログアウトされます</translation></message>
<message><source>折叠外屏右侧改成 Safari 式：顶部返回，底部一键朋友圈、最近会话和切换账号，所有页面都不再伸进状态栏</source><translation>折りたたみの外画面の右側を Safari 風にしました。上に戻る、下にモーメンツ・最近のチャット・アカウント切り替えをまとめ、どの画面もステータスバーに重ならなくなりました</translation></message>
<message><source>手机横屏时，内容避开刘海和灵动岛</source><translation>スマホを横向きにしたとき、内容がノッチや Dynamic Island を避けて表示されます</translation></message>
<message><source>版本信息里可以打开隐私政策、用户协议和技术支持</source><translation>バージョン情報からプライバシーポリシー、利用規約、サポートを開けます</translation></message>
<message><source>返回</source><translation>戻る</translation></message>
<message><source>最近会话</source><translation>最近のチャット</translation></message>
<message><source>全部聊天</source><translation>すべてのチャット</translation></message>
<message><source>还没有会话</source><translation>まだチャットはありません</translation></message>
<message><source>隐私政策</source><translation>プライバシーポリシー</translation></message>
<message><source>技术支持</source><translation>サポート</translation></message>
<message><source>没有其他设备登录这个账号。最多 %s 台设备可以同时在线，消息都会收到。</source><translation>他の端末はこのアカウントにログインしていません。最大 %s 台まで同時にオンラインにでき、メッセージはすべての端末に届きます。</translation></message>
<message><source>同一账号最多同时登录 %s 台设备。第 %s 台登录时，最早登录的那台会退出。</source><translation>1つのアカウントで同時にログインできるのは最大 %s 台です。%s 台目がログインすると、最初にログインした端末がログアウトされます。</translation></message>
<message><source>这个账号最多同时登录 %s 台设备。有新设备登录，这台最早登录的设备已退出。</source><translation>このアカウントは最大 %s 台まで同時にログインできます。新しい端末がログインしたため、最初にログインしたこの端末はログアウトされました。</translation></message>
<message><source>折叠外屏像 Safari 一样，右侧一列放返回和加号，搜索和消息时间不再被挡住</source><translation>折りたたみの外画面を Safari 風にし、右側の列に戻るとプラスを置きました。検索やメッセージの時刻が隠れなくなりました</translation></message>
<message><source>打开 iPhone Duo 和安卓折叠屏时，聊天列表和对话分在折缝两边，按钮不会压在折缝上</source><translation>iPhone Duo や Android の折りたたみ端末を開くと、チャットリストとトークが折り目の両側に分かれ、ボタンが折り目にかからなくなりました</translation></message>
<message><source>合上后还在刚才的对话里，不会突然跳回列表</source><translation>閉じても直前のトークのままで、急にリストに戻らなくなりました</translation></message>
<message><source>连接中…</source><translation>接続中…</translation></message>
<message><source>收取中…</source><translation>受信中…</translation></message>
<message><source>点按重新连接</source><translation>タップして再接続</translation></message>
<message><source>掉线后自动重新连接：回到 App、网络恢复、切换 Wi-Fi 和流量时马上重连</source><translation>切断後は自動で再接続します。アプリに戻ったとき、ネットワークが回復したとき、Wi-Fi とモバイルデータを切り替えたときにすぐ再接続します</translation></message>
<message><source>连接中、收取消息时会转圈；一直连不上时显示「网络异常」，点一下立刻重试</source><translation>接続中やメッセージ受信中はくるくる表示します。接続できないときは「ネットワークエラー」と表示し、タップするとすぐに再試行します</translation></message>
<message><source>聊天页标题下方也会显示连接状态</source><translation>トーク画面のタイトルの下にも接続状態が表示されます</translation></message>
<message><source>键盘</source><translation>キーボード</translation></message>
<message><source>表情</source><translation>絵文字</translation></message>
<message><source>[朋友圈] %s：%s</source><translation>[モーメンツ] %s：%s</translation></message>
<message><source>查看 TA 的朋友圈</source><translation>この人のモーメンツを見る</translation></message>
<message><source>调整封面</source><translation>カバーを調整</translation></message>
<message><source>使用</source><translation>使用</translation></message>
<message><source>拖动、双指缩放调整位置。上面就是朋友们看到的样子。</source><translation>ドラッグやピンチで位置を調整します。友達にはこのように表示されます。</translation></message>
<message><source>评论和发朋友圈都可以加表情</source><translation>コメントとモーメンツの投稿に絵文字を使えます</translation></message>
<message><source>换封面可以拖动、缩放，先看效果再用</source><translation>カバーを変更するときにドラッグや拡大縮小ができ、使う前に仕上がりを確認できます</translation></message>
<message><source>点朋友圈的文字或空白处，进入这一条的详情；自己的朋友圈可以在菜单里删除</source><translation>モーメンツの文字や空白部分をタップすると詳細を開きます。自分の投稿はメニューから削除できます</translation></message>
<message><source>转发到聊天的朋友圈显示成卡片，点卡片可以看作者的朋友圈</source><translation>トークに転送したモーメンツはカードで表示され、カードをタップすると投稿者のモーメンツを見られます</translation></message>
<message><source>「好友」页顺序调整为：官方公告、收藏夹、朋友圈、新的朋友、群聊</source><translation>「友達」画面の並びを、公式アナウンス、お気に入り、モーメンツ、新しい友達、グループチャットの順にしました</translation></message>
<message><source>修复第二次发朋友圈时预览图片闪出上一条的图片</source><translation>2 回目のモーメンツ投稿時に、プレビューに前の投稿の画像が一瞬表示される問題を修正しました</translation></message>
<message><source>内容不符合要求</source><translation>内容が規定に合っていません</translation></message>
<message><source>这条朋友圈已经看不到了</source><translation>このモーメンツはもう表示できません</translation></message>
<message><source>只有好友才能点赞和评论</source><translation>いいねやコメントができるのは友達だけです</translation></message>
<message><source>操作太频繁，请稍后再试</source><translation>操作が多すぎます。しばらくしてからもう一度お試しください</translation></message>
<message><source>来自朋友圈</source><translation>モーメンツから</translation></message>
<message><source>朋友圈</source><translation>モーメンツ</translation></message>
<message><source>不让他（她）看我的朋友圈</source><translation>自分のモーメンツをこの人に見せない</translation></message>
<message><source>不看他（她）的朋友圈</source><translation>この人のモーメンツを見ない</translation></message>
<message><source>他（她）看不到你的朋友圈了</source><translation>この人はあなたのモーメンツを見られなくなりました</translation></message>
<message><source>他（她）可以看你的朋友圈了</source><translation>この人はあなたのモーメンツを見られるようになりました</translation></message>
<message><source>不再看他（她）的朋友圈</source><translation>この人のモーメンツを表示しなくなりました</translation></message>
<message><source>会看到他（她）的朋友圈</source><translation>この人のモーメンツを表示します</translation></message>
<message><source>朋友圈权限</source><translation>モーメンツの公開範囲</translation></message>
<message><source>朋友圈暂时打不开，请稍后再试</source><translation>モーメンツを開けません。しばらくしてからもう一度お試しください</translation></message>
<message><source>私密</source><translation>非公開</translation></message>
<message><source>部分可见</source><translation>一部に公開</translation></message>
<message><source>不给谁看</source><translation>非公開にする相手</translation></message>
<message><source>公开</source><translation>公開</translation></message>
<message><source>从相册选择</source><translation>画像を選択</translation></message>
<message><source>拍视频</source><translation>動画を撮影</translation></message>
<message><source>图片和视频不能一起发，视频一次只能发一个</source><translation>写真と動画は一緒に投稿できません。動画は一度に 1 本だけです</translation></message>
<message><source>最多 %s 张图片</source><translation>写真は最大 %s 枚です</translation></message>
<message><source>网页上暂时不能发视频朋友圈，请在手机上发</source><translation>Web 版ではまだ動画のモーメンツを投稿できません。スマホから投稿してください</translation></message>
<message><source>这个视频打不开</source><translation>この動画は開けません</translation></message>
<message><source>视频不能超过 %s 秒</source><translation>動画は %s 秒までです</translation></message>
<message><source>视频不能超过 %s 秒，先剪一下</source><translation>動画は %s 秒までです。先にトリミングしてください</translation></message>
<message><source>不发了？</source><translation>投稿をやめますか？</translation></message>
<message><source>写好的内容不会保留。</source><translation>入力した内容は保存されません。</translation></message>
<message><source>不发了</source><translation>やめる</translation></message>
<message><source>私密的朋友圈不能提醒别人看</source><translation>非公開のモーメンツでは誰にも通知できません</translation></message>
<message><source>提醒谁看</source><translation>通知する相手</translation></message>
<message><source>先选择可以看的朋友</source><translation>先に公開する友達を選んでください</translation></message>
<message><source>发朋友圈</source><translation>モーメンツに投稿</translation></message>
<message><source>发表</source><translation>投稿</translation></message>
<message><source>这一刻的想法…</source><translation>いまの気持ち…</translation></message>
<message><source>谁可以看</source><translation>公開範囲</translation></message>
<message><source>选择可以看的朋友</source><translation>公開する友達を選択</translation></message>
<message><source>选择不给谁看</source><translation>非公開にする相手を選択</translation></message>
<message><source>从标签选择</source><translation>タグから選択</translation></message>
<message><source>从好友里选择</source><translation>友達から選択</translation></message>
<message><source>管理标签</source><translation>タグを管理</translation></message>
<message><source>所有朋友可见</source><translation>すべての友達に公開</translation></message>
<message><source>选中的朋友可见</source><translation>選んだ友達に公開</translation></message>
<message><source>选中的朋友不可见</source><translation>選んだ友達には非公開</translation></message>
<message><source>非朋友只能看到你公开的最近十条朋友圈，可以在「朋友圈设置」里关掉。</source><translation>友達ではない人は、あなたの公開した最近 10 件のモーメンツだけを見られます。「モーメンツの設定」でオフにできます。</translation></message>
<message><source>最多选 %s 人</source><translation>最大 %s 人まで選べます</translation></message>
<message><source>完成(%s)</source><translation>完了（%s）</translation></message>
<message><source>还没有好友</source><translation>まだ友達はいません</translation></message>
<message><source>发送失败，点一下重试</source><translation>送信できませんでした。タップして再試行</translation></message>
<message><source>刚刚</source><translation>たった今</translation></message>
<message><source>%s 分钟前</source><translation>%s 分前</translation></message>
<message><source>%s 小时前</source><translation>%s 時間前</translation></message>
<message><source>%s 天前</source><translation>%s 日前</translation></message>
<message><source>最近三天</source><translation>最近 3 日間</translation></message>
<message><source>最近一个月</source><translation>最近 1 か月</translation></message>
<message><source>最近半年</source><translation>最近半年</translation></message>
<message><source>全部</source><translation>すべて</translation></message>
<message><source>朋友圈设置</source><translation>モーメンツの設定</translation></message>
<message><source>重试</source><translation>再試行</translation></message>
<message><source>评论</source><translation>コメント</translation></message>
<message><source>没有更多了</source><translation>これ以上はありません</translation></message>
<message><source>发朋友圈（长按只发文字）</source><translation>モーメンツに投稿（長押しでテキストのみ）</translation></message>
<message><source>消息</source><translation>メッセージ</translation></message>
<message><source>1 条新消息</source><translation>新しい通知 1 件</translation></message>
<message><source>%s 回复 %s：</source><translation>%s が %s に返信：</translation></message>
<message><source>%s 条新消息</source><translation>新しい通知 %s 件</translation></message>
<message><source>朋友们发的朋友圈会出现在这里。点右上角的相机发第一条，长按相机可以只发文字。</source><translation>友達のモーメンツがここに表示されます。右上のカメラをタップして最初の投稿をしましょう。長押しするとテキストだけを投稿できます。</translation></message>
<message><source>非朋友最多显示最近十条朋友圈</source><translation>友達ではない人には最近 10 件まで表示されます</translation></message>
<message><source>朋友仅展示%s的朋友圈</source><translation>表示範囲：%s</translation></message>
<message><source>我的朋友圈</source><translation>自分のモーメンツ</translation></message>
<message><source>还没有发过朋友圈。点右上角的相机发第一条。</source><translation>まだモーメンツを投稿していません。右上のカメラをタップして最初の投稿をしましょう。</translation></message>
<message><source>没有可以看的朋友圈</source><translation>表示できるモーメンツはありません</translation></message>
<message><source>这条朋友圈已经删除</source><translation>このモーメンツは削除されました</translation></message>
<message><source>详情</source><translation>詳細</translation></message>
<message><source>写评论…</source><translation>コメントを入力…</translation></message>
<message><source>回复了你：%s</source><translation>返信：%s</translation></message>
<message><source>提到了你</source><translation>あなたをメンションしました</translation></message>
<message><source>朋友给你点赞、评论或提到你，会出现在这里</source><translation>友達からのいいね、コメント、メンションがここに表示されます</translation></message>
<message><source>已删除</source><translation>削除済み</translation></message>
<message><source>允许朋友查看朋友圈的范围</source><translation>友達に公開するモーメンツの範囲</translation></message>
<message><source>对所有人生效，你自己始终能看到全部。</source><translation>全員に適用されます。自分ではいつでもすべて見られます。</translation></message>
<message><source>不让他（她）看</source><translation>見せない相手</translation></message>
<message><source>这些朋友看不到你的朋友圈</source><translation>この友達にはあなたのモーメンツが表示されません</translation></message>
<message><source>不看他（她）</source><translation>見ない相手</translation></message>
<message><source>他们的朋友圈不会出现在你的朋友圈里</source><translation>この人たちのモーメンツはあなたのフィードに表示されません</translation></message>
<message><source>允许陌生人查看十条朋友圈</source><translation>知らない人に 10 件のモーメンツを公開</translation></message>
<message><source>不是朋友的人，只能看到你公开的最近十条</source><translation>友達ではない人は、あなたの公開した最近 10 件だけを見られます</translation></message>
<message><source>标签</source><translation>タグ</translation></message>
<message><source>发朋友圈时，可以按标签选择谁能看</source><translation>モーメンツを投稿するとき、タグで公開範囲を選べます</translation></message>
<message><source>还没有人。点右上角「添加」，选中的朋友就看不到你的朋友圈。</source><translation>まだ誰もいません。右上の「追加」をタップすると、選んだ友達にはあなたのモーメンツが表示されなくなります。</translation></message>
<message><source>还没有人。点右上角「添加」，选中朋友的朋友圈不会出现在你的朋友圈里。</source><translation>まだ誰もいません。右上の「追加」をタップすると、選んだ友達のモーメンツがあなたのフィードに表示されなくなります。</translation></message>
<message><source>还没有标签。点右上角「新建」，把朋友分组，发朋友圈时可以按标签选择谁能看。</source><translation>まだタグはありません。右上の「新規」をタップして友達をグループ分けすると、投稿時にタグで公開範囲を選べます。</translation></message>
<message><source>选择成员</source><translation>メンバーを選択</translation></message>
<message><source>先给标签起个名字</source><translation>先にタグの名前を付けてください</translation></message>
<message><source>删除标签「%s」？</source><translation>タグ「%s」を削除しますか？</translation></message>
<message><source>只删除标签，不会影响好友关系。</source><translation>タグだけが削除され、友達関係には影響しません。</translation></message>
<message><source>新建标签</source><translation>新しいタグ</translation></message>
<message><source>编辑标签</source><translation>タグを編集</translation></message>
<message><source>标签名字</source><translation>タグ名</translation></message>
<message><source>成员（%s）</source><translation>メンバー（%s）</translation></message>
<message><source>添加成员</source><translation>メンバーを追加</translation></message>
<message><source>删除标签</source><translation>タグを削除</translation></message>
<message><source>%s 的朋友圈</source><translation>%s のモーメンツ</translation></message>
<message><source>收起</source><translation>閉じる</translation></message>
<message><source>全文</source><translation>全文</translation></message>
<message><source>回复 %s</source><translation>%s に返信</translation></message>
<message><source>删除这条朋友圈？</source><translation>このモーメンツを削除しますか？</translation></message>
<message><source>删除后，朋友们也看不到这条朋友圈了。</source><translation>削除すると、友達にもこの投稿は表示されなくなります。</translation></message>
<message><source>举报这条朋友圈</source><translation>このモーメンツを通報</translation></message>
<message><source>举报这条评论</source><translation>このコメントを通報</translation></message>
<message><source>取消赞</source><translation>いいねを取り消す</translation></message>
<message><source>赞</source><translation>いいね</translation></message>
<message><source>转发给朋友</source><translation>友達に転送</translation></message>
<message><source>复制文字</source><translation>テキストをコピー</translation></message>
<message><source>提醒了：%s</source><translation>通知した相手：%s</translation></message>
<message><source>这条朋友圈还没有发出去，删除后不能恢复。</source><translation>このモーメンツはまだ送信されていません。削除すると元に戻せません。</translation></message>
<message><source>发送中…</source><translation>送信中…</translation></message>
<message><source>更换封面</source><translation>カバーを変更</translation></message>
<message><source>轻触设置相册封面</source><translation>タップしてアルバムのカバーを設定</translation></message>
<message><source>不让他看、不看他、可以看的范围、陌生人</source><translation>見せない相手、見ない相手、公開範囲、知らない人</translation></message>
<message><source>最长 %s 秒</source><translation>最長 %s 秒</translation></message>
<message><source>最长 1 秒</source><translation>最長 1 秒</translation></message>
<message><source>新增朋友圈：在「好友」页顶部，可以发图片、30 秒内的视频和文字，点赞和评论</source><translation>モーメンツを追加しました。「友達」画面の上から、写真、30 秒以内の動画、テキストを投稿でき、いいねやコメントもできます</translation></message>
<message><source>朋友圈可以设置谁可以看、提醒谁看、不让他看、不看他、可以看的范围，以及陌生人能否看十条</source><translation>モーメンツで、公開範囲、通知する相手、見せない相手、見ない相手、表示期間、知らない人に 10 件見せるかを設定できます</translation></message>
<message><source>朋友的资料页可以看到他的朋友圈</source><translation>友達のプロフィールからその人のモーメンツを見られます</translation></message>
<message><source>有新版本时，分页栏上方和登录页会出现「更新 Mivora」按钮</source><translation>新しいバージョンがあるとき、タブバーの上とログイン画面に「Mivora をアップデート」ボタンが表示されます</translation></message>
<message><source>官方永久禁言的成员，只有群主能解除</source><translation>運営により永久にミュートされたメンバーは、グループのオーナーだけが解除できます</translation></message>
<message><source>修复群主和管理员踢不掉群成员</source><translation>グループのオーナーと管理者がメンバーを削除できない問題を修正しました</translation></message>
<message><source>更新 Mivora</source><translation>Mivora をアップデート</translation></message>
<message><source>版本过旧，请更新 Mivora</source><translation>バージョンが古くなっています。Mivora をアップデートしてください</translation></message>
<message><source>网页版打开就是最新版</source><translation>Web 版は常に最新バージョンです</translation></message>
<message><source>有新版本</source><translation>新しいバージョンがあります</translation></message>
<message><source>最新版本是 %s，现在去更新吗？</source><translation>バージョン %s が出ています。今すぐアップデートしますか？</translation></message>
<message><source>去更新</source><translation>アップデート</translation></message>
<message><source>最新版本：%s</source><translation>最新バージョン：%s</translation></message>
<message><source>全员禁言后只有群主能说话；被禁言时不能回复、不能加表情</source><translation>全員ミュート中はオーナーだけが発言できます。ミュート中は返信やリアクションができません</translation></message>
<message><source>只有群主能设置全员禁言和「成员能看到什么」</source><translation>全員ミュートと「メンバーに見えるもの」を設定できるのはオーナーだけです</translation></message>
<message><source>最近列表里发送中、发送失败的消息显示转圈或感叹号</source><translation>最近のリストで、送信中や送信に失敗したメッセージにくるくるや感嘆符が表示されます</translation></message>
<message><source>被移出群后，这个群会从列表里消失</source><translation>グループから外されると、そのグループはリストから消えます</translation></message>
<message><source>已注销的账号显示灰色头像，不能查看资料、通话、回复和加表情</source><translation>削除されたアカウントはグレーのアイコンで表示され、プロフィールの表示、通話、返信、リアクションはできません</translation></message>
<message><source>密码被后台修改后会退出登录</source><translation>サーバー側でパスワードが変更されるとログアウトします</translation></message>
<message><source>邮箱、密码、验证码、昵称限制输入长度</source><translation>メールアドレス、パスワード、確認コード、ニックネームの入力文字数を制限しました</translation></message>
<message><source>修复打开图片时偶尔先闪黑</source><translation>画像を開いたときにまれに黒く点滅する問題を修正しました</translation></message>
<message><source>系统错误，请联系客服</source><translation>システムエラーです。サポートまでご連絡ください</translation></message>
<message><source>系统错误</source><translation>システムエラー</translation></message>
<message><source>系统错误，请联系客服：%s</source><translation>システムエラーです。サポートまでご連絡ください：%s</translation></message>
<message><source>这个账号的密码已被修改，请用新密码重新登录。</source><translation>このアカウントのパスワードが変更されました。新しいパスワードで再度ログインしてください。</translation></message>
<message><source>账号「%s」的密码已被修改，已从这台设备移除</source><translation>アカウント「%s」のパスワードが変更されたため、この端末から外しました</translation></message>
<message><source>密码需要 %s 到 %s 位</source><translation>パスワードは %s〜%s 文字にしてください</translation></message>
<message><source>语音和视频通话时屏幕保持常亮</source><translation>音声通話とビデオ通話の間は画面がオンのままになります</translation></message>
<message><source>提前请求麦克风和相机权限，锁屏接听也有声音和画面</source><translation>マイクとカメラの権限を事前に求めるため、ロック画面で応答しても音声と映像が届きます</translation></message>
<message><source>没有麦克风或相机权限时，通话界面会说明原因，可以直接去设置</source><translation>マイクやカメラの権限がないとき、通話画面に理由が表示され、そのまま設定に進めます</translation></message>
<message><source>允许 Mivora 使用麦克风</source><translation>Mivora にマイクの使用を許可</translation></message>
<message><source>点这里打开 Mivora 并允许使用麦克风和相机，对方才能听到你、看到你。</source><translation>ここをクリックして Mivora を開き、マイクとカメラを許可すると、相手にあなたの声と映像が届きます。</translation></message>
<message><source>点这里打开 Mivora 并允许使用麦克风，对方才能听到你的声音。</source><translation>ここをクリックして Mivora を開き、マイクを許可すると、相手にあなたの声が届きます。</translation></message>
<message><source>对方没有开启麦克风权限</source><translation>相手がマイクを許可していません</translation></message>
<message><source>对方没有开启相机权限</source><translation>相手がカメラを許可していません</translation></message>
<message><source>麦克风和相机权限未开启，对方听不到你、也看不到你</source><translation>マイクとカメラが許可されていないため、相手にはあなたの声も映像も届きません</translation></message>
<message><source>麦克风权限未开启，对方听不到你的声音</source><translation>マイクが許可されていないため、相手にはあなたの声が届きません</translation></message>
<message><source>相机权限未开启，对方看不到你的画面</source><translation>カメラが許可されていないため、相手にはあなたの映像が見えません</translation></message>
<message><source>需要麦克风权限</source><translation>マイクの権限が必要です</translation></message>
<message><source>通话要用麦克风，对方才能听到你。请在系统设置里允许 Mivora 使用麦克风。</source><translation>相手に声を届けるには、通話にマイクが必要です。システム設定で Mivora にマイクの使用を許可してください。</translation></message>
<message><source>相机权限未开启</source><translation>カメラが許可されていません</translation></message>
<message><source>对方会看不到你的画面。可以在系统设置里允许 Mivora 使用相机。</source><translation>相手にはあなたの映像が見えません。システム設定で Mivora にカメラの使用を許可できます。</translation></message>
<message><source>继续视频通话</source><translation>ビデオ通話を続ける</translation></message>
<message><source>开启通话权限</source><translation>通話の権限をオンにする</translation></message>
<message><source>语音和视频通话要用麦克风和相机。现在开启，来电时在锁屏上接听也会有声音和画面。</source><translation>音声通話とビデオ通話にはマイクとカメラが必要です。今オンにすると、ロック画面で応答しても音声と映像が届きます。</translation></message>
<message><source>以后再说</source><translation>あとで</translation></message>
<message><source>开启</source><translation>オンにする</translation></message>
<message><source>修复其他账号没有新消息也显示未读气泡</source><translation>新しいメッセージがないほかのアカウントに未読バッジが表示される問題を修正しました</translation></message>
<message><source>账号被限制时及时提示，封号或注销会立即退出登录</source><translation>アカウントが制限されるとすぐにお知らせし、停止や削除の場合はすぐにログアウトします</translation></message>
<message><source>已注销的账号显示为「该账号已注销」，不能再发消息或加好友</source><translation>削除されたアカウントは「このアカウントは削除されました」と表示され、メッセージの送信や友達追加はできません</translation></message>
<message><source>群消息长按可以举报</source><translation>グループのメッセージを長押しして通報できます</translation></message>
<message><source>默认提示音改为 Ceres</source><translation>デフォルトの通知音を Ceres に変更しました</translation></message>
<message><source>公告图片打开更顺滑，不再先放大再缩小</source><translation>アナウンスの画像がスムーズに開き、拡大してから縮小することがなくなりました</translation></message>
<message><source>修复部分消息气泡下方出现大片空白</source><translation>一部のメッセージの吹き出しの下に大きな空白ができる問題を修正しました</translation></message>
<message><source>一对一删除聊天记录简化为删除全部</source><translation>1 対 1 のチャット履歴の削除を「すべて削除」にまとめました</translation></message>
<message><source>用户协议排版显示，版本信息里可以查看</source><translation>利用規約を読みやすく整形し、バージョン情報から見られるようにしました</translation></message>
<message><source>视频加载时的转圈改为正常大小</source><translation>動画の読み込み中のくるくるを通常の大きさにしました</translation></message>
<message><source>个性签名最多 100 个字</source><translation>ひとことは最大 100 文字です</translation></message>
<message><source>账号异常，暂时不能发消息。如有疑问，请联系官方客服邮箱（在「设置 &gt; 版本信息」里）。</source><translation>アカウントに制限があり、現在メッセージを送れません。お問い合わせはサポートのメールアドレスまで（「設定 &gt; バージョン情報」にあります）。</translation></message>
<message><source>账号异常，请联系官方客服邮箱（在「设置 &gt; 版本信息」里）。</source><translation>アカウントに制限があります。サポートのメールアドレスまでご連絡ください（「設定 &gt; バージョン情報」にあります）。</translation></message>
<message><source>该账号已注销，不能再给他发消息</source><translation>このアカウントは削除されているため、メッセージを送れません</translation></message>
<message><source>系统限制，请联系官方客服邮箱（在「设置 &gt; 版本信息」里）。</source><translation>システムにより制限されています。サポートのメールアドレスまでご連絡ください（「設定 &gt; バージョン情報」にあります）。</translation></message>
<message><source>这个群已被暂时封禁，暂时不能发言</source><translation>このグループは一時的に停止されているため、現在は発言できません</translation></message>
<message><source>如有疑问，请联系官方客服：%s</source><translation>お問い合わせ：%s</translation></message>
<message><source>账号已注销</source><translation>アカウントは削除されました</translation></message>
<message><source>这个账号已被注销，不能再登录。</source><translation>このアカウントは削除されたため、ログインできません。</translation></message>
<message><source>账号异常</source><translation>アカウントの制限</translation></message>
<message><source>这个账号已被限制登录。</source><translation>このアカウントはログインが制限されています。</translation></message>
<message><source>账号异常，暂时不能发消息。</source><translation>アカウントに制限があり、現在メッセージを送れません。</translation></message>
<message><source>账号异常，%s 前不能发消息。</source><translation>アカウントに制限があり、%s までメッセージを送れません。</translation></message>
<message><source>该账号已注销</source><translation>このアカウントは削除されました</translation></message>
<message><source>这个邮箱已被限制使用。</source><translation>このメールアドレスは利用が制限されています。</translation></message>
<message><source>不能注册</source><translation>登録できません</translation></message>
<message><source>账号「%s」已注销，已从这台设备移除</source><translation>アカウント「%s」は削除されたため、この端末から外しました</translation></message>
<message><source>账号「%s」异常，已从这台设备移除</source><translation>アカウント「%s」に制限があるため、この端末から外しました</translation></message>
<message><source>用户协议与隐私</source><translation>利用規約とプライバシー</translation></message>
<message><source>举报</source><translation>通報</translation></message>
<message><source>举报这条消息</source><translation>このメッセージを通報</translation></message>
<message><source>垃圾广告</source><translation>スパム・広告</translation></message>
<message><source>色情低俗</source><translation>わいせつ・低俗な内容</translation></message>
<message><source>诈骗</source><translation>詐欺</translation></message>
<message><source>辱骂骚扰</source><translation>暴言・嫌がらせ</translation></message>
<message><source>其他</source><translation>その他</translation></message>
<message><source>写下举报原因（选填）</source><translation>通報の理由を入力（任意）</translation></message>
<message><source>提交</source><translation>送信</translation></message>
<message><source>已提交举报，我们会尽快处理</source><translation>通報を受け付けました。早急に対応します</translation></message>
<message><source>暂时连不上</source><translation>現在接続できません</translation></message>
<message><source>提示音</source><translation>通知音</translation></message>
<message><source>新消息播放提示音。会话免打扰时不会响。</source><translation>新しいメッセージで通知音を鳴らします。通知オフのトークでは鳴りません。</translation></message>
<message><source>会话里的日期按系统语言显示</source><translation>トーク内の日付はシステムの言語で表示されます</translation></message>
<message><source>正在聊天时收到新消息也会响提示音</source><translation>トーク中でも新しいメッセージで通知音が鳴ります</translation></message>
<message><source>全新提示音和来电铃声，默认 Iapetus 和 Atria</source><translation>通知音と着信音を一新し、デフォルトは Iapetus と Atria です</translation></message>
<message><source>今天</source><translation>今日</translation></message>
<message><source>昨天</source><translation>昨日</translation></message>
<message><source>修复点另一个账号的通知时，用当前账号打开了对话</source><translation>別のアカウントの通知をタップすると、現在のアカウントでトークが開く問題を修正しました</translation></message>
<message><source>没有头像的人，通知里显示他的字母头像</source><translation>アイコンのない人は、通知に頭文字のアイコンが表示されます</translation></message>
<message><source>点空白处收起键盘</source><translation>空白部分をタップするとキーボードを閉じます</translation></message>
<message><source>提示音、国家/地区等名称按系统语言显示</source><translation>通知音や国・地域などの名前はシステムの言語で表示されます</translation></message>
<message><source>这台手机 1 分钟只能获取一次验证码，换邮箱也一样</source><translation>この端末で確認コードを取得できるのは 1 分に 1 回までです。メールアドレスを変えても同じです</translation></message>
<message><source>取消免打扰</source><translation>通知をオン</translation></message>
<message><source>中国</source><translation>中国</translation></message>
<message><source>中国香港</source><translation>中国香港</translation></message>
<message><source>中国台湾</source><translation>中国台湾</translation></message>
<message><source>中国澳门</source><translation>中国マカオ</translation></message>
<message><source>日本</source><translation>日本</translation></message>
<message><source>韩国</source><translation>韓国</translation></message>
<message><source>美国</source><translation>アメリカ</translation></message>
<message><source>英国</source><translation>イギリス</translation></message>
<message><source>新加坡</source><translation>シンガポール</translation></message>
<message><source>澳大利亚</source><translation>オーストラリア</translation></message>
<message><source>加拿大</source><translation>カナダ</translation></message>
<message><source>德国</source><translation>ドイツ</translation></message>
<message><source>法国</source><translation>フランス</translation></message>
<message><source>泰国</source><translation>タイ</translation></message>
<message><source>越南</source><translation>ベトナム</translation></message>
<message><source>马来西亚</source><translation>マレーシア</translation></message>
<message><source>印度尼西亚</source><translation>インドネシア</translation></message>
<message><source>菲律宾</source><translation>フィリピン</translation></message>
<message><source>印度</source><translation>インド</translation></message>
<message><source>俄罗斯</source><translation>ロシア</translation></message>
<message><source>默认</source><translation>デフォルト</translation></message>
<message><source>水滴</source><translation>しずく</translation></message>
<message><source>清脆</source><translation>クリア</translation></message>
<message><source>iPhone SE (第 3 代)</source><translation>iPhone SE（第 3 世代）</translation></message>
<message><source>多账号同时推送，点通知直接打开对应账号的聊天</source><translation>複数のアカウントの通知を同時に受け取り、通知をタップすると該当アカウントのトークが開きます</translation></message>
<message><source>一台设备读过的消息，其他设备的通知和角标同步清除</source><translation>ある端末で読んだメッセージは、ほかの端末の通知とバッジからも消えます</translation></message>
<message><source>切换账号重新设计，显示每个账号的未读数</source><translation>アカウント切り替えを刷新し、アカウントごとの未読数を表示します</translation></message>
<message><source>修复启动瞬间闪现旧图标</source><translation>起動時に古いアイコンが一瞬表示される問題を修正しました</translation></message>
<message><source>官方邮件 icon 改为链接显示，不再带附件</source><translation>公式メールのアイコンを添付ではなくリンクで表示するようにしました</translation></message>
<message><source>联系客服邮件主题自动填写昵称和 ID</source><translation>サポートへのメールの件名にニックネームと ID が自動で入ります</translation></message>
<message><source>官方邮件统一蓝色样式和 app icon，不再带用户头像</source><translation>公式メールを青で統一し、アプリのアイコンを付けました。ユーザーのアイコンは付きません</translation></message>
<message><source>群聊返回直接停在群列表，不再闪回好友页</source><translation>グループチャットから戻るとグループリストにとどまり、友達画面が一瞬表示されなくなりました</translation></message>
<message><source>修复验证码不倒计时、提示无法完成</source><translation>確認コードのカウントダウンが進まず、表示が完了しない問題を修正しました</translation></message>
<message><source>验证码邮件按账号语言发送，带 app icon 和你的头像</source><translation>確認コードのメールはアカウントの言語で送られ、アプリのアイコンとあなたのアイコンが付きます</translation></message>
<message><source>欢迎使用 Mivora。官方公告会出现在这里。</source><translation>Mivoraへようこそ。公式アナウンスはここに表示されます。</translation></message>
<message><source>官方公告</source><translation>公式アナウンス</translation></message>
<message><source>通话中</source><translation>通話中</translation></message>
<message><source>视频呼叫</source><translation>ビデオ通話</translation></message>
<message><source>语音呼叫</source><translation>音声通話</translation></message>
<message><source>%s 对方响铃中</source><translation>%s 呼び出し中</translation></message>
<message><source>%s 中…</source><translation>%s中…</translation></message>
<message><source>邀请你视频通话</source><translation>ビデオ通話の着信</translation></message>
<message><source>邀请你语音通话</source><translation>音声通話の着信</translation></message>
<message><source>正在接通视频…</source><translation>ビデオ接続中…</translation></message>
<message><source>正在接通语音…</source><translation>音声接続中…</translation></message>
<message><source>视频通话中</source><translation>ビデオ通話中</translation></message>
<message><source>语音通话中</source><translation>音声通話中</translation></message>
<message><source>拒绝</source><translation>拒否</translation></message>
<message><source>接听</source><translation>応答</translation></message>
<message><source>取消</source><translation>キャンセル</translation></message>
<message><source>静音</source><translation>ミュート</translation></message>
<message><source>已静音</source><translation>ミュート中</translation></message>
<message><source>扩音</source><translation>スピーカー</translation></message>
<message><source>听筒</source><translation>受話口</translation></message>
<message><source>关镜头</source><translation>カメラをオフ</translation></message>
<message><source>开镜头</source><translation>カメラをオン</translation></message>
<message><source>翻转</source><translation>切り替え</translation></message>
<message><source>挂断</source><translation>終了</translation></message>
<message><source>对方关闭了麦克风</source><translation>相手がマイクをオフにしました</translation></message>
<message><source>视频</source><translation>ビデオ</translation></message>
<message><source>语音</source><translation>音声</translation></message>
<message><source>%s通话中</source><translation>%s通話中</translation></message>
<message><source>%s来电</source><translation>%s着信</translation></message>
<message><source>%s呼叫中</source><translation>%s発信中</translation></message>
<message><source>开屏仅显示新圆角 icon，去掉旧图叠层</source><translation>起動画面に新しい角丸アイコンだけを表示し、古い画像の重なりをなくしました</translation></message>
<message><source>登录/注册强制用户协议弹窗</source><translation>ログインと新規登録の際に利用規約への同意を求めるようになりました</translation></message>
<message><source>公告/收藏夹左滑去掉置顶；群聊返回停在群列表</source><translation>アナウンスとお気に入りのスワイプからピン留めをなくしました。グループチャットから戻るとグループリストにとどまります</translation></message>
<message><source>系统胶囊按当前语言重绘（用户发言/昵称/群名不译）</source><translation>システム通知を現在の言語で表示し直します（ユーザーの発言、ニックネーム、グループ名は翻訳しません）</translation></message>
<message><source>验证码倒计时按时间戳；邮件语言与蓝色 icon 样式</source><translation>確認コードのカウントダウンをタイムスタンプ基準にしました。メールの言語と青いアイコンのスタイル</translation></message>
<message><source>客服邮件主题自动带上 ID 和昵称</source><translation>サポートへのメールの件名に ID とニックネームが自動で入ります</translation></message>
<message><source>官方公告：免打扰切换、可移除、官方五角星</source><translation>公式アナウンス：通知オフの切り替え、削除可能、公式の星マーク</translation></message>
<message><source>验证码邮件蓝色风格与 app icon</source><translation>確認コードのメールを青のスタイルとアプリのアイコンにしました</translation></message>
<message><source>通话记录对勾；胶囊提示随语言切换</source><translation>通話履歴にチェックマーク。通知表示も言語の切り替えに合わせます</translation></message>
<message><source>公告多语言发布；开屏与验证码倒计时修正</source><translation>アナウンスの多言語配信。起動画面と確認コードのカウントダウンを修正</translation></message>
<message><source>四语界面与登录页优化</source><translation>4 言語の画面とログイン画面の改善</translation></message>
<message><source>版本检查按数字比较</source><translation>バージョンの確認を数値で比較します</translation></message>
<message><source>后台退桌面时当前会话仍推送系统通知</source><translation>バックグラウンドでも、開いているトークのシステム通知が届きます</translation></message>
<message><source>暂时没有检测到新版本</source><translation>新しいバージョンは見つかりませんでした</translation></message>
<message><source>已经是最新版了</source><translation>最新バージョンです</translation></message>
<message><source>已经落后了</source><translation>古いバージョンです</translation></message>
<message><source>有新版本可用，请到应用商店下载。</source><translation>新しいバージョンがあります。アプリストアからダウンロードしてください。</translation></message>
<message><source>前往商店</source><translation>ストアへ</translation></message>
<message><source>没连上，过一会再试</source><translation>接続できませんでした。しばらくしてからお試しください</translation></message>
<message><source>版本信息</source><translation>バージョン情報</translation></message>
<message><source>官方客服</source><translation>公式サポート</translation></message>
<message><source>正在检查</source><translation>確認中</translation></message>
<message><source>检查更新</source><translation>アップデートを確認</translation></message>
<message><source>更新日志</source><translation>更新履歴</translation></message>
<message><source>需要相册权限</source><translation>写真へのアクセスが必要です</translation></message>
<message><source>发送图片和视频时，要先允许访问相册。</source><translation>写真や動画を送るには、先に写真へのアクセスを許可してください。</translation></message>
<message><source>去设置</source><translation>設定へ</translation></message>
<message><source>一次最多 %s 个</source><translation>一度に最大 %s 件</translation></message>
<message><source>最近</source><translation>最近</translation></message>
<message><source>已选 %s</source><translation>%s件選択</translation></message>
<message><source>发送 %s</source><translation>%s を送信</translation></message>
<message><source>添加更多</source><translation>さらに追加</translation></message>
<message><source>已编辑 </source><translation>編集済み </translation></message>
<message><source>群主</source><translation>オーナー</translation></message>
<message><source>已编辑</source><translation>編集済み</translation></message>
<message><source>删除</source><translation>削除</translation></message>
<message><source>确认</source><translation>確認</translation></message>
<message><source>知道了</source><translation>OK</translation></message>
<message><source>再次确认</source><translation>もう一度確認</translation></message>
<message><source>确定%s？此操作不能撤销。</source><translation>%sしますか？この操作は取り消せません。</translation></message>
<message><source>1 天</source><translation>1日</translation></message>
<message><source>1 周</source><translation>1週間</translation></message>
<message><source>15 天</source><translation>15日</translation></message>
<message><source>30 天</source><translation>30日</translation></message>
<message><source>关闭</source><translation>閉じる</translation></message>
<message><source>关闭</source><comment>off</comment><translation>オフ</translation></message>
<message><source>关闭</source><comment>turn off</comment><translation>オフにする</translation></message>
<message><source>有人</source><translation>誰か</translation></message>
<message><source>%s 关闭了自动清理聊天记录</source><translation>%sがチャットの自動削除をオフにしました</translation></message>
<message><source>%s 设置了 %s后自动清理聊天记录</source><translation>%sが%s後にチャットを自動削除するよう設定しました</translation></message>
<message><source>%s后自动清理</source><translation>%s後に自動削除</translation></message>
<message><source>下载失败</source><translation>ダウンロードできませんでした</translation></message>
<message><source>已缓存在手机</source><translation>この端末に保存済み</translation></message>
<message><source>已加入下载列表</source><translation>ダウンロードリストに追加しました</translation></message>
<message><source>来自 %s</source><translation>%sから</translation></message>
<message><source>文件</source><translation>ファイル</translation></message>
<message><source>下载中 %s%</source><translation>ダウンロード中 %s%</translation></message>
<message><source>下载中</source><translation>ダウンロード中</translation></message>
<message><source>重新下载</source><translation>再ダウンロード</translation></message>
<message><source>用其他应用打开</source><translation>ほかのアプリで開く</translation></message>
<message><source>下载文件</source><translation>ファイルをダウンロード</translation></message>
<message><source>打开文件</source><translation>ファイルを開く</translation></message>
<message><source>查看下载列表</source><translation>ダウンロードリストを見る</translation></message>
<message><source>清理已下载的文件</source><translation>ダウンロードしたファイルを削除</translation></message>
<message><source>会从这台手机删掉已经下载的文件，聊天记录还在。</source><translation>ダウンロードしたファイルをこの端末から削除します。チャット履歴は残ります。</translation></message>
<message><source>清理</source><translation>削除</translation></message>
<message><source>已清理下载的文件</source><translation>ダウンロードしたファイルを削除しました</translation></message>
<message><source>有的文件没能删除，还留在列表里</source><translation>削除できなかったファイルがあり、一覧に残っています</translation></message>
<message><source>这个文件没能删除</source><translation>このファイルを削除できませんでした</translation></message>
<message><source>清理缓存</source><translation>キャッシュを削除</translation></message>
<message><source>会清掉图片预览和后台缓存的视频，需要时会重新下载。</source><translation>画像のプレビューとバックグラウンドでキャッシュした動画を削除します。必要なときに再ダウンロードされます。</translation></message>
<message><source>缓存已清理</source><translation>キャッシュを削除しました</translation></message>
<message><source>下载管理</source><translation>ダウンロード管理</translation></message>
<message><source>存储</source><translation>ストレージ</translation></message>
<message><source>正在清理…</source><translation>削除中…</translation></message>
<message><source>图片和视频缓存 %s</source><translation>画像・動画キャッシュ %s</translation></message>
<message><source>没有可清理的缓存</source><translation>削除できるキャッシュはありません</translation></message>
<message><source>从手机删掉曾经下载的文件</source><translation>以前ダウンロードしたファイルをこの端末から削除</translation></message>
<message><source>还没有已完成的下载</source><translation>完了したダウンロードはまだありません</translation></message>
<message><source>下载列表</source><translation>ダウンロードリスト</translation></message>
<message><source>还没有下载的文件</source><translation>ダウンロードしたファイルはまだありません</translation></message>
<message><source>正在下载 %s</source><translation>%sをダウンロード中</translation></message>
<message><source>已下载</source><translation>ダウンロード済み</translation></message>
<message><source>移除</source><translation>削除</translation></message>
<message><source>操作没有完成</source><translation>操作が完了しませんでした</translation></message>
<message><source>邮箱或密码不对</source><translation>メールアドレスかパスワードが違います</translation></message>
<message><source>邮箱或密码不对，请再试一次</source><translation>メールアドレスかパスワードが違います。もう一度お試しください</translation></message>
<message><source>这个邮箱还没注册</source><translation>このメールアドレスはまだ登録されていません</translation></message>
<message><source>这个邮箱已经注册过了</source><translation>このメールアドレスはすでに登録されています</translation></message>
<message><source>没有这个账号，要先注册</source><translation>アカウントがありません。先に登録してください</translation></message>
<message><source>密码不对</source><translation>パスコードが違います</translation></message>
<message><source>密码不正确</source><translation>密码不正确</translation></message>
<message><source>已经存在</source><translation>已经存在</translation></message>
<message><source>还没注册</source><translation>还没注册</translation></message>
<message><source>没有这个账号</source><translation>没有这个账号</translation></message>
<message><source>没有这个用户</source><translation>ユーザーが存在しません</translation></message>
<message><source>验证码</source><translation>確認コード</translation></message>
<message><source>连不上</source><translation>连不上</translation></message>
<message><source>超时</source><translation>超时</translation></message>
<message><source>现在连不上服务器，过一会再试</source><translation>現在サーバーに接続できません。しばらくしてからお試しください</translation></message>
<message><source>现在登录不了，过一会再试</source><translation>現在ログインできません。しばらくしてからお試しください</translation></message>
<message><source>请填写邮箱和密码</source><translation>メールアドレスとパスワードを入力してください</translation></message>
<message><source>请填写正确的邮箱</source><translation>正しいメールアドレスを入力してください</translation></message>
<message><source>请先获取邮箱里的验证码</source><translation>先にメールの確認コードを取得してください</translation></message>
<message><source>登录已过期，请重新输入邮箱和密码</source><translation>ログインの有効期限が切れました。メールアドレスとパスワードを入力し直してください</translation></message>
<message><source>添加账号</source><translation>アカウントを追加</translation></message>
<message><source>再登录一个账号</source><translation>別のアカウントにログイン</translation></message>
<message><source>再注册一个账号</source><translation>別のアカウントを登録</translation></message>
<message><source>用邮箱创建账号</source><translation>メールアドレスでアカウントを作成</translation></message>
<message><source>用邮箱登录</source><translation>メールアドレスでログイン</translation></message>
<message><source>邮箱</source><translation>メールアドレス</translation></message>
<message><source>密码</source><translation>パスワード</translation></message>
<message><source>昵称</source><translation>ニックネーム</translation></message>
<message><source>邮箱验证码</source><translation>確認コード</translation></message>
<message><source>验证码已发到 %s</source><translation>確認コードを%sに送信しました</translation></message>
<message><source>忘记密码</source><translation>パスワードを忘れた</translation></message>
<message><source>创建账号即表示同意</source><translation>アカウントを作成すると、以下に同意したものとみなされます：</translation></message>
<message><source>登录即表示同意</source><translation>ログインすると、以下に同意したものとみなされます：</translation></message>
<message><source>用户协议</source><translation>利用規約</translation></message>
<message><source>添加</source><translation>追加</translation></message>
<message><source>创建账号</source><translation>アカウントを作成</translation></message>
<message><source>登录</source><translation>ログイン</translation></message>
<message><source>已有账号，去登录</source><translation>アカウントをお持ちの方はログイン</translation></message>
<message><source>没有账号，去注册</source><translation>アカウントをお持ちでない方は登録</translation></message>
<message><source>正在创建账号</source><translation>アカウントを作成中</translation></message>
<message><source>正在登录</source><translation>ログイン中</translation></message>
<message><source>语言</source><translation>言語</translation></message>
<message><source>请填写邮箱</source><translation>メールアドレスを入力してください</translation></message>
<message><source>新密码至少 6 位</source><translation>新しいパスワードは 6 文字以上にしてください</translation></message>
<message><source>密码已重置，请用新密码登录</source><translation>パスワードをリセットしました。新しいパスワードでログインしてください</translation></message>
<message><source>找回密码</source><translation>パスワードの再設定</translation></message>
<message><source>向邮箱发送验证码，然后设置新密码。</source><translation>メールアドレスに確認コードを送信してから、新しいパスワードを設定します。</translation></message>
<message><source>新密码</source><translation>新しいパスワード</translation></message>
<message><source>重置密码</source><translation>パスワードをリセット</translation></message>
<message><source>账号与安全</source><translation>アカウントとセキュリティ</translation></message>
<message><source>修改密码</source><translation>パスワードを変更</translation></message>
<message><source>向当前邮箱发送验证码</source><translation>現在のメールアドレスに確認コードを送信</translation></message>
<message><source>更换绑定邮箱</source><translation>登録メールアドレスを変更</translation></message>
<message><source>密码已修改</source><translation>パスワードを変更しました</translation></message>
<message><source>验证码会发到 %s</source><translation>確認コードは%sに送信されます</translation></message>
<message><source>保存新密码</source><translation>新しいパスワードを保存</translation></message>
<message><source>请填写新邮箱</source><translation>新しいメールアドレスを入力してください</translation></message>
<message><source>新邮箱不能和当前邮箱相同</source><translation>新しいメールアドレスは現在のものと違うものにしてください</translation></message>
<message><source>当前邮箱已验证，请验证新邮箱</source><translation>現在のメールアドレスを確認しました。新しいメールアドレスを確認してください</translation></message>
<message><source>请先完成当前邮箱验证</source><translation>先に現在のメールアドレスを確認してください</translation></message>
<message><source>当前邮箱 %s</source><translation>現在のメール %s</translation></message>
<message><source>先验证当前邮箱，再绑定新邮箱。</source><translation>先に現在のメールアドレスを確認してから、新しいメールアドレスを登録します。</translation></message>
<message><source>当前邮箱验证码</source><translation>現在のメールアドレスの確認コード</translation></message>
<message><source>验证当前邮箱</source><translation>現在のメールアドレスを確認</translation></message>
<message><source>新邮箱</source><translation>新しいメールアドレス</translation></message>
<message><source>新邮箱验证码</source><translation>新しいメールアドレスの確認コード</translation></message>
<message><source>绑定新邮箱</source><translation>新しいメールアドレスを登録</translation></message>
<message><source>填写邮箱里的 6 位验证码</source><translation>メールに届いた 6 桁の確認コードを入力</translation></message>
<message><source>发送验证码</source><translation>確認コードを送信</translation></message>
<message><source>视频处理失败，换一段再发</source><translation>動画を処理できませんでした。別の動画を送ってください</translation></message>
<message><source>网页上暂时不能剪辑视频，请在手机上剪辑</source><translation>Web 版ではまだ動画を編集できません。スマホで編集してください</translation></message>
<message><source>这个视频暂时不能剪辑</source><translation>この動画は現在編集できません</translation></message>
<message><source>这张图片还不能裁剪</source><translation>この画像はまだ切り抜けません</translation></message>
<message><source>%s 张图片 · %s 个视频</source><translation>画像 %s枚 · 動画 %s本</translation></message>
<message><source>1 个视频</source><translation>動画 1本</translation></message>
<message><source>%s 个视频</source><translation>動画 %s本</translation></message>
<message><source>1 张图片</source><translation>画像 1枚</translation></message>
<message><source>%s 张图片</source><translation>画像 %s枚</translation></message>
<message><source>批注</source><translation>書き込み</translation></message>
<message><source>剪辑</source><translation>トリミング</translation></message>
<message><source>裁剪</source><translation>切り抜き</translation></message>
<message><source>原图</source><translation>オリジナル</translation></message>
<message><source>高</source><translation>高</translation></message>
<message><source>中</source><translation>中</translation></message>
<message><source>低</source><translation>低</translation></message>
<message><source>添加说明…</source><translation>説明を追加…</translation></message>
<message><source>已开始下载</source><translation>ダウンロードを開始しました</translation></message>
<message><source>视频已保存到相册</source><translation>動画をアルバムに保存しました</translation></message>
<message><source>图片已保存到相册</source><translation>画像をアルバムに保存しました</translation></message>
<message><source>视频打不开</source><translation>動画を開けません</translation></message>
<message><source>回复</source><translation>返信</translation></message>
<message><source>下载</source><translation>ダウンロード</translation></message>
<message><source>保存视频</source><translation>動画を保存</translation></message>
<message><source>保存图片</source><translation>画像を保存</translation></message>
<message><source>转发</source><translation>転送</translation></message>
<message><source>打不开这个文件</source><translation>このファイルを開けません</translation></message>
<message><source>消息连接中断：%s</source><translation>メッセージ接続が切れました：%s</translation></message>
<message><source>还没有连上消息网关</source><translation>メッセージゲートウェイにまだ接続していません</translation></message>
<message><source>发送超时</source><translation>送信がタイムアウトしました</translation></message>
<message><source>没有发送对象</source><translation>送信先がありません</translation></message>
<message><source>发送失败</source><translation>送信できませんでした</translation></message>
<message><source>设备</source><translation>端末</translation></message>
<message><source>禁言中</source><translation>発言禁止中</translation></message>
<message><source>管理员</source><translation>管理者</translation></message>
<message><source>成员</source><translation>メンバー</translation></message>
<message><source>成员</source><comment>role</comment><translation>メンバー</translation></message>
<message><source>不能添加自己</source><translation>自分を追加することはできません</translation></message>
<message><source>没有这个用户 ID</source><translation>このユーザー ID は存在しません</translation></message>
<message><source>对方拒绝好友申请</source><translation>友達申請が拒否されました</translation></message>
<message><source>申请添加您为好友</source><translation>友達申請が届いています</translation></message>
<message><source>服务器没有返回群信息</source><translation>サーバーからグループ情報が返されませんでした</translation></message>
<message><source>没有可以上传的文件</source><translation>アップロードできるファイルがありません</translation></message>
<message><source>上传没有准备好</source><translation>アップロードの準備ができていません</translation></message>
<message><source>上传失败</source><translation>アップロードできませんでした</translation></message>
<message><source>上传没有返回地址</source><translation>アップロード先のアドレスが返されませんでした</translation></message>
<message><source>连不上 %s（%s）</source><translation>%sに接続できません（%s）</translation></message>
<message><source>服务器返回了无法解析的内容</source><translation>サーバーが解析できない内容を返しました</translation></message>
<message><source>请求失败</source><translation>リクエストに失敗しました</translation></message>
<message><source>群聊</source><translation>グループチャット</translation></message>
<message><source>进群邀请：%s</source><translation>グループ招待：%s</translation></message>
<message><source>邀请你加入 %s</source><translation>%sへの招待です</translation></message>
<message><source>文件不能超过 1 GB</source><translation>ファイルは 1 GB までです</translation></message>
<message><source>麦克风没有打开</source><translation>マイクがオンになっていません</translation></message>
<message><source>没有可以打开这个文件的应用</source><translation>このファイルを開けるアプリがありません</translation></message>
<message><source>保存失败</source><translation>保存できませんでした</translation></message>
<message><source>这张图片打不开</source><translation>この画像は開けません</translation></message>
<message><source>批注没有保存下来</source><translation>書き込みを保存できませんでした</translation></message>
<message><source>裁剪没有保存下来</source><translation>切り抜きを保存できませんでした</translation></message>
<message><source>正在打开图片</source><translation>画像を開いています</translation></message>
<message><source>完成</source><translation>完了</translation></message>
<message><source>发来一条消息</source><translation>メッセージが届きました</translation></message>
<message><source>笑脸</source><translation>スマイリー</translation></message>
<message><source>手势</source><translation>ジェスチャー</translation></message>
<message><source>心</source><translation>ハート</translation></message>
<message><source>动物</source><translation>動物</translation></message>
<message><source>食物</source><translation>食べ物</translation></message>
<message><source>活动</source><translation>アクティビティ</translation></message>
<message><source>旅行</source><translation>旅行</translation></message>
<message><source>物品</source><translation>物</translation></message>
<message><source>符号</source><translation>記号</translation></message>
<message><source>通话服务没有返回凭证</source><translation>通話サービスから認証情報が返されませんでした</translation></message>
<message><source>网页</source><translation>Web</translation></message>
<message><source>电脑</source><translation>パソコン</translation></message>
<message><source>模拟器</source><translation>エミュレーター</translation></message>
<message><source>创建账号即表示你已阅读并同意用户协议和隐私政策。</source><translation>アカウントを作成すると、利用規約とプライバシーポリシーを読み、同意したものとみなされます。</translation></message>
<message><source>登录即表示你已阅读并同意用户协议和隐私政策。</source><translation>ログインすると、利用規約とプライバシーポリシーを読み、同意したものとみなされます。</translation></message>
<message><source>消息（包括你删除的）保存在服务器上，只有在法律要求、收到举报或系统检测到违法内容时才会被查看。</source><translation>メッセージ（削除したものを含む）はサーバーに保存され、法律で求められた場合、通報を受けた場合、またはシステムが違法な内容を検出した場合にのみ確認されます。</translation></message>
<message><source>查看协议</source><translation>規約を見る</translation></message>
<message><source>协议条款有更新，请点击查看</source><translation>規約が更新されました。クリックして確認してください</translation></message>
<message><source>用户协议和隐私政策已更新为 %s 版。勾选同意后才能继续使用 Mivora。</source><translation>利用規約とプライバシーポリシーが %s 版に更新されました。同意にチェックを入れると Mivora を引き続き利用できます。</translation></message>
<message><source>我已阅读并同意更新后的用户协议和隐私政策</source><translation>更新された利用規約とプライバシーポリシーを読み、同意します</translation></message>
<message><source>同意并继续</source><translation>同意して続ける</translation></message>
<message><source>不同意并退出</source><translation>同意せずに終了</translation></message>
<message><source>不同意就无法继续使用 Mivora，可以直接关闭。</source><translation>同意しない場合は Mivora を引き続き利用できません。このまま閉じてください。</translation></message>
<message><source>协议版本</source><translation>規約のバージョン</translation></message>
<message><source>这台设备还没有确认过协议</source><translation>この端末ではまだ規約に同意していません</translation></message>
<message><source>%s 已同意 %s 版</source><translation>%s に %s 版に同意</translation></message>
<message><source>媒体</source><translation>メディア</translation></message>
<message><source>链接</source><translation>リンク</translation></message>
<message><source>群组</source><translation>グループ</translation></message>
<message><source>显示消息</source><translation>メッセージを表示</translation></message>
<message><source>%s月%s日</source><translation>%s月%s日</translation></message>
<message><source>%s年%s月%s日</source><translation>%s年%s月%s日</translation></message>
<message><source>还没有图片和视频</source><translation>写真や動画はまだありません</translation></message>
<message><source>还没有文件</source><translation>ファイルはまだありません</translation></message>
<message><source>还没有语音</source><translation>音声メッセージはまだありません</translation></message>
<message><source>还没有链接</source><translation>リンクはまだありません</translation></message>
<message><source>没有共同的群组</source><translation>共通のグループはありません</translation></message>
<message><source>共同的群组没有加载出来，点按重试</source><translation>共通のグループを読み込めませんでした。タップして再試行</translation></message>
<message><source>%s 位成员</source><translation>メンバー %s人</translation></message>
<message><source>收藏夹</source><translation>お気に入り</translation></message>
<message><source>%s 条消息</source><translation>メッセージ %s件</translation></message>
<message><source>频道</source><translation>チャンネル</translation></message>
<message><source>免打扰</source><translation>通知オフ</translation></message>
<message><source>裁剪头像</source><translation>アイコンを切り抜く</translation></message>
<message><source>处理中</source><translation>処理中</translation></message>
<message><source>拖动调整位置</source><translation>ドラッグして位置を調整</translation></message>
<message><source>拖动裁剪线调整范围</source><translation>切り抜き線をドラッグして範囲を調整</translation></message>
<message><source>原画质</source><translation>オリジナル画質</translation></message>
<message><source>这段视频打不开</source><translation>この動画は開けません</translation></message>
<message><source>这段视频处理失败</source><translation>この動画を処理できませんでした</translation></message>
<message><source>正在压缩视频…</source><translation>動画を圧縮中…</translation></message>
<message><source>服务器没有返回登录信息</source><translation>サーバーからログイン情報が返されませんでした</translation></message>
<message><source>服务器没有返回用户或令牌</source><translation>サーバーからユーザーまたはトークンが返されませんでした</translation></message>
<message><source>服务器返回了无法解析的内容（HTTP %s）</source><translation>サーバーが解析できない内容を返しました（HTTP %s）</translation></message>
<message><source>昵称不能为空</source><translation>ニックネームを入力してください</translation></message>
<message><source>编辑资料</source><translation>プロフィールを編集</translation></message>
<message><source>保存中</source><translation>保存中</translation></message>
<message><source>点击头像上传并裁剪</source><translation>アイコンをクリックしてアップロード・切り抜き</translation></message>
<message><source>查看大图</source><translation>大きな画像を見る</translation></message>
<message><source>聊天和好友列表里显示的名字</source><translation>トークと友達リストに表示される名前</translation></message>
<message><source>个性签名</source><translation>ひとこと</translation></message>
<message><source>一段简短的自我介绍</source><translation>短い自己紹介</translation></message>
<message><source>账号</source><translation>アカウント</translation></message>
<message><source>用户 ID</source><translation>ユーザー ID</translation></message>
<message><source>已复制用户 ID</source><translation>ユーザー ID をコピーしました</translation></message>
<message><source>仅自己可见</source><translation>自分だけに表示</translation></message>
<message><source>黑名单</source><translation>ブロックリスト</translation></message>
<message><source>黑名单是空的</source><translation>ブロックしている人はいません</translation></message>
<message><source>用户 ID %s</source><translation>ユーザーID %s</translation></message>
<message><source>已清除备注</source><translation>表示名を消去しました</translation></message>
<message><source>备注已保存</source><translation>表示名を保存しました</translation></message>
<message><source>删除好友</source><translation>友達を削除</translation></message>
<message><source>删除后，对方的好友列表里也不会再有你。</source><translation>削除すると、相手の友達リストからもあなたが消えます。</translation></message>
<message><source>本操作会同时清除聊天记录</source><translation>チャット履歴も同時に削除されます</translation></message>
<message><source>已发送好友申请</source><translation>友達申請を送りました</translation></message>
<message><source>加入黑名单</source><translation>ブロック</translation></message>
<message><source>双方都不能再发消息。对方会从聊天列表和好友里消失，聊天记录会保留。</source><translation>お互いにメッセージを送れなくなります。相手はトークリストと友達から消えますが、チャット履歴は残ります。</translation></message>
<message><source>解除黑名单</source><translation>ブロックを解除</translation></message>
<message><source>对方已将你删除。解除黑名单会同时向对方发出好友申请。</source><translation>相手はあなたを削除しています。ブロックを解除すると、相手に友達申請も送られます。</translation></message>
<message><source>解除后可以继续联系，之前的聊天记录还在。</source><translation>解除すると再び連絡でき、以前のチャット履歴も残っています。</translation></message>
<message><source>两个人共用这个时间，到期后消息和小提示都会清掉</source><translation>この時間は 2 人で共通です。期限が来るとメッセージとお知らせが削除されます</translation></message>
<message><source>确定</source><translation>OK</translation></message>
<message><source>个人资料</source><translation>プロフィール</translation></message>
<message><source>没有个性签名</source><translation>ひとことはありません</translation></message>
<message><source>自动清理聊天记录</source><translation>チャット履歴の自動削除</translation></message>
<message><source>查看会话记录</source><translation>チャット履歴を見る</translation></message>
<message><source>添加好友</source><translation>友達を追加</translation></message>
<message><source>设置备注</source><translation>表示名を設定</translation></message>
<message><source>未设置</source><translation>未設定</translation></message>
<message><source>%s 修改了群名称为「%s」</source><translation>%sがグループ名を「%s」に変更しました</translation></message>
<message><source>%s 修改了群简介</source><translation>%sがグループの紹介を変更しました</translation></message>
<message><source>好友都已经在群里</source><translation>友達は全員すでにグループにいます</translation></message>
<message><source>上传图片</source><translation>画像をアップロード</translation></message>
<message><source>更换背景色</source><translation>背景色を変更</translation></message>
<message><source>改回文字头像</source><translation>文字のアイコンに戻す</translation></message>
<message><source>%s 更换了群头像</source><translation>%sがグループのアイコンを変更しました</translation></message>
<message><source>头像背景</source><translation>アイコンの背景</translation></message>
<message><source>解散群组</source><translation>グループを解散</translation></message>
<message><source>退出群组</source><translation>グループを退出</translation></message>
<message><source>解散后所有成员都会离开这个群。</source><translation>解散すると、メンバー全員がこのグループから退出します。</translation></message>
<message><source>退出后需要被重新邀请才能回来。</source><translation>退出すると、戻るには再度招待が必要です。</translation></message>
<message><source>解散</source><translation>解散</translation></message>
<message><source>退出</source><translation>退出</translation></message>
<message><source>退出</source><comment>sign out</comment><translation>ログアウト</translation></message>
<message><source>来自群 %s</source><translation>グループ %s から</translation></message>
<message><source>查看资料</source><translation>プロフィールを見る</translation></message>
<message><source>撤销管理员</source><translation>管理者を解除</translation></message>
<message><source>设为管理员</source><translation>管理者にする</translation></message>
<message><source>踢出群聊</source><translation>グループから削除</translation></message>
<message><source>解除禁言</source><translation>発言禁止を解除</translation></message>
<message><source>独立禁言</source><translation>個別に発言禁止</translation></message>
<message><source>已撤销管理员</source><translation>管理者を解除しました</translation></message>
<message><source>已设为管理员</source><translation>管理者にしました</translation></message>
<message><source>已禁言</source><translation>発言禁止にしました</translation></message>
<message><source>已解除禁言</source><translation>発言禁止を解除しました</translation></message>
<message><source>「%s」会离开这个群。</source><translation>「%s」はこのグループから退出します。</translation></message>
<message><source>踢出</source><translation>削除</translation></message>
<message><source>已踢出群聊</source><translation>グループから削除しました</translation></message>
<message><source>群主已设置禁止访问非好友成员资料</source><translation>オーナーが友達以外のメンバーのプロフィールの閲覧を禁止しています</translation></message>
<message><source>用户 ID %s · %s</source><translation>ユーザーID %s · %s</translation></message>
<message><source>群成员</source><translation>グループメンバー</translation></message>
<message><source>邀请好友</source><translation>友達を招待</translation></message>
<message><source>群资料</source><translation>名前と紹介</translation></message>
<message><source>群头像</source><translation>グループのアイコン</translation></message>
<message><source>权限</source><translation>権限</translation></message>
<message><source>解除全员禁言</source><translation>全員の発言禁止を解除</translation></message>
<message><source>全员禁言</source><translation>全員を発言禁止</translation></message>
<message><source>置顶消息</source><translation>ピン留めメッセージ</translation></message>
<message><source>群组资料</source><translation>グループ情報</translation></message>
<message><source>%s 位成员%s</source><translation>メンバー %s人%s</translation></message>
<message><source> · 全员禁言</source><translation> · 全員発言禁止</translation></message>
<message><source>还没有置顶消息</source><translation>ピン留めメッセージはまだありません</translation></message>
<message><source>这条置顶没有预览</source><translation>このピン留めにはプレビューがありません</translation></message>
<message><source>清空聊天记录</source><translation>チャット履歴を削除</translation></message>
<message><source>这个群在你这边的聊天记录会被清掉。</source><translation>このグループのあなたのチャット履歴が削除されます。</translation></message>
<message><source>已清空聊天记录</source><translation>チャット履歴を削除しました</translation></message>
<message><source>到期后，消息和小提示都会清掉</source><translation>期限が来るとメッセージとお知らせが削除されます</translation></message>
<message><source>自动清理由群主或管理员设置，到期后消息和小提示都会清掉</source><translation>自動削除はオーナーまたは管理者が設定します。期限が来るとメッセージとお知らせが削除されます</translation></message>
<message><source>全部清理</source><translation>すべて削除</translation></message>
<message><source>谁可以邀请</source><translation>招待できる人</translation></message>
<message><source>只能群主邀请</source><translation>オーナーのみ</translation></message>
<message><source>只能群主和管理员邀请</source><translation>オーナーと管理者のみ</translation></message>
<message><source>群主、管理员和成员都可以邀请</source><translation>オーナー、管理者、メンバー全員</translation></message>
<message><source>谁可以踢人</source><translation>削除できる人</translation></message>
<message><source>只有群主</source><translation>オーナーのみ</translation></message>
<message><source>群主和管理员</source><translation>オーナーと管理者</translation></message>
<message><source>谁可以禁言</source><translation>発言禁止にできる人</translation></message>
<message><source>谁可以清理消息</source><translation>メッセージを削除できる人</translation></message>
<message><source>清空全部和删除单独一条，一起开放或关闭</source><translation>すべての削除と 1 件ずつの削除を、まとめて許可または禁止します</translation></message>
<message><source>成员能看到什么</source><translation>メンバーに見えるもの</translation></message>
<message><source>能看到群成员和 ID，并能直接加好友</source><translation>メンバーと ID が見え、そのまま友達追加できます</translation></message>
<message><source>能看到群成员，但看不到 ID</source><translation>メンバーは見えますが、ID は見えません</translation></message>
<message><source>看不到其他群成员</source><translation>ほかのメンバーは見えません</translation></message>
<message><source>消息表情</source><translation>メッセージへのリアクション</translation></message>
<message><source>关闭后，群成员不能给消息加表情</source><translation>オフにすると、メンバーはメッセージにリアクションできません</translation></message>
<message><source>消息是否可更正</source><translation>メッセージの編集</translation></message>
<message><source>关闭后，5 分钟内也不能修改已发送的消息</source><translation>オフにすると、5 分以内でも送信したメッセージを編集できません</translation></message>
<message><source>好友备注</source><translation>友達の表示名</translation></message>
<message><source>只有你能看到</source><translation>あなただけに表示されます</translation></message>
<message><source>保存</source><translation>保存</translation></message>
<message><source>群名称</source><translation>グループ名</translation></message>
<message><source>填写群名称</source><translation>グループ名を入力</translation></message>
<message><source>群简介</source><translation>グループの紹介</translation></message>
<message><source>写一点群介绍，也可以留空</source><translation>グループの紹介を書いてください。空欄でも構いません</translation></message>
<message><source>结束会话</source><translation>セッションを終了</translation></message>
<message><source>「%s」会退出这个账号，需要重新登录。</source><translation>「%s」はこのアカウントからログアウトし、再ログインが必要です。</translation></message>
<message><source>结束其他会话</source><translation>ほかのセッションを終了</translation></message>
<message><source>其他设备会退出这个账号。这台设备保持登录。</source><translation>ほかの端末はこのアカウントからログアウトします。この端末はログインしたままです。</translation></message>
<message><source>登录设备</source><translation>ログイン中の端末</translation></message>
<message><source>当前设备</source><translation>現在の端末</translation></message>
<message><source>这台设备</source><translation>この端末</translation></message>
<message><source>当前会话</source><translation>現在のセッション</translation></message>
<message><source>其他设备</source><translation>ほかの端末</translation></message>
<message><source>没有其他设备登录这个账号。手机、电脑和网页可以同时在线，消息都会收到。</source><translation>ほかの端末はこのアカウントにログインしていません。スマホ、パソコン、Web を同時にオンラインにでき、メッセージはすべてに届きます。</translation></message>
<message><source>清理 30 天未活跃的设备</source><translation>30 日間使われていない端末を削除</translation></message>
<message><source>结束</source><translation>終了</translation></message>
<message><source>这台</source><translation>この端末</translation></message>
<message><source>可能已失效</source><translation>無効になっている可能性があります</translation></message>
<message><source>编号 %s</source><translation>番号 %s</translation></message>
<message><source>改个名字</source><translation>名前を変更</translation></message>
<message><source>结束这个会话</source><translation>このセッションを終了</translation></message>
<message><source>当前这台设备</source><translation>この端末</translation></message>
<message><source>型号 %s</source><translation>モデル %s</translation></message>
<message><source>应用 %s</source><translation>アプリ %s</translation></message>
<message><source>首次记录 %s</source><translation>初回記録 %s</translation></message>
<message><source>清理未活跃设备</source><translation>使われていない端末を削除</translation></message>
<message><source>超过 30 天没有活跃的设备会从这个列表里去掉。这台设备会保留。</source><translation>30 日以上使われていない端末はこのリストから削除されます。この端末は残ります。</translation></message>
<message><source>最近登录</source><translation>最終ログイン</translation></message>
<message><source>今天 %s</source><translation>今日 %s</translation></message>
<message><source>%s月%s日 %s</source><translation>%s月%s日 %s</translation></message>
<message><source>设备名称</source><translation>端末名</translation></message>
<message><source>例如家里的、公司 iPad</source><translation>例：自宅、会社の iPad</translation></message>
<message><source>搜索</source><translation>検索</translation></message>
<message><source>没有找到</source><translation>見つかりません</translation></message>
<message><source>邀请</source><translation>招待</translation></message>
<message><source>群主设置了不显示其他成员</source><translation>オーナーがほかのメンバーを非表示にしています</translation></message>
<message><source>还没有其他成员</source><translation>ほかのメンバーはまだいません</translation></message>
<message><source>[图片]</source><translation>[画像]</translation></message>
<message><source>[视频]</source><translation>[動画]</translation></message>
<message><source>[语音]</source><translation>[音声]</translation></message>
<message><source>[文件]</source><translation>[ファイル]</translation></message>
<message><source>你们现在已经是好友了</source><translation>これで友達になりました</translation></message>
<message><source>你们现在成为了好友</source><translation>你们现在成为了好友</translation></message>
<message><source>开始聊天</source><translation>トークを始める</translation></message>
<message><source>离线</source><translation>オフライン</translation></message>
<message><source>在线</source><translation>オンライン</translation></message>
<message><source>网络</source><translation>网络</translation></message>
<message><source>网络异常</source><translation>ネットワークエラー</translation></message>
<message><source>新的朋友</source><translation>新しい友達</translation></message>
<message><source>有人申请加您好友</source><translation>友達申請が届いています</translation></message>
<message><source>%s通过了您的好友申请</source><translation>%sが友達申請を承認しました</translation></message>
<message><source>已很久不上线</source><translation>長い間オフライン</translation></message>
<message><source>最近曾上线</source><translation>最近オンライン</translation></message>
<message><source>我</source><translation>自分</translation></message>
<message><source>你已被禁言</source><translation>発言禁止になっています</translation></message>
<message><source>全员禁言中</source><translation>全員発言禁止中</translation></message>
<message><source>对方在您的黑名单中，不能发送消息</source><translation>相手をブロックしているため、メッセージを送れません</translation></message>
<message><source>您已被加入黑名单，不能发送消息</source><translation>ブロックされているため、メッセージを送れません</translation></message>
<message><source>对方开启了进群保护，无法邀请</source><translation>相手がグループ招待を制限しているため、招待できません</translation></message>
<message><source>%s 开启了进群保护，无法邀请</source><translation>%sはグループ招待を制限しているため招待できません</translation></message>
<message><source>已把进群邀请发到对方的聊天里</source><translation>グループ招待を相手のトークに送りました</translation></message>
<message><source>已把进群邀请发到他们的聊天里</source><translation>グループ招待を相手のトークに送りました</translation></message>
<message><source>已邀请</source><translation>招待しました</translation></message>
<message><source>等待对方确认加入</source><translation>相手の参加を待っています</translation></message>
<message><source>正在加入…</source><translation>参加中…</translation></message>
<message><source>已经在这个群里</source><translation>すでにこのグループにいます</translation></message>
<message><source>已加入群聊</source><translation>グループチャットに参加しました</translation></message>
<message><source>已加入「%s」</source><translation>「%s」に参加しました</translation></message>
<message><source>暂时不能加入这个群</source><translation>現在このグループに参加できません</translation></message>
<message><source>这个群已经解散</source><translation>このグループは解散しました</translation></message>
<message><source>没有这个群</source><translation>グループが存在しません</translation></message>
<message><source>这个群已经满了</source><translation>このグループは満員です</translation></message>
<message><source>邀请人已经不在这个群里</source><translation>招待した人はもうこのグループにいません</translation></message>
<message><source>没有这条邀请</source><translation>招待が見つかりません</translation></message>
<message><source>邀请已失效，需要重新邀请</source><translation>招待は無効になりました。もう一度招待してもらう必要があります</translation></message>
<message><source>还不在这个群里</source><translation>まだこのグループにいません</translation></message>
<message><source>先成为好友才能发消息</source><translation>メッセージを送るには先に友達になってください</translation></message>
<message><source>网关</source><translation>网关</translation></message>
<message><source>中断</source><translation>中断</translation></message>
<message><source>连接</source><translation>连接</translation></message>
<message><source>你已经被对方拉黑</source><translation>相手にブロックされています</translation></message>
<message><source>重新发送</source><translation>再送信</translation></message>
<message><source>这条消息没有发出去。要再发送一次吗？</source><translation>このメッセージは送信されていません。もう一度送信しますか？</translation></message>
<message><source>发送</source><translation>送信</translation></message>
<message><source>文件已经不在这台设备上，不能重发</source><translation>ファイルがこの端末にないため、再送信できません</translation></message>
<message><source>文件选好之后又改动过，不能重发。请重新选择这个文件发送</source><translation>選択した後にファイルが変更されたため、再送信できません。もう一度ファイルを選んで送信してください</translation></message>
<message><source>网络异常，请检查</source><translation>ネットワークエラーです。接続を確認してください</translation></message>
<message><source>正在发送别的内容</source><translation>ほかの内容を送信中です</translation></message>
<message><source>图片打不开</source><translation>画像を開けません</translation></message>
<message><source>图片太大，无法处理</source><translation>画像が大きすぎて処理できません</translation></message>
<message><source>图片太大，压完还超过 12 MB</source><translation>画像が大きすぎます。圧縮しても 12 MB を超えています</translation></message>
<message><source>文件太大，先压小一点</source><translation>ファイルが大きすぎます。先に小さくしてください</translation></message>
<message><source>发送失败，点红色感叹号重试</source><translation>送信できませんでした。赤い感嘆符をタップして再試行してください</translation></message>
<message><source>图片和视频</source><translation>写真と動画</translation></message>
<message><source>拍照</source><translation>写真を撮る</translation></message>
<message><source>拍小视频</source><translation>短い動画を撮る</translation></message>
<message><source>没有可以发送的内容</source><translation>送信できる内容がありません</translation></message>
<message><source>这条已经置顶了</source><translation>すでにピン留めされています</translation></message>
<message><source>最多同时置顶 20 条</source><translation>ピン留めは同時に 20 件までです</translation></message>
<message><source>群信息还在同步</source><translation>グループ情報を同期中です</translation></message>
<message><source>%s 置顶了「%s」</source><translation>%sが「%s」をピン留めしました</translation></message>
<message><source>已置顶到群里</source><translation>グループにピン留めしました</translation></message>
<message><source>已取消置顶</source><translation>ピン留めを外しました</translation></message>
<message><source>已置顶</source><translation>ピン留めしました</translation></message>
<message><source>这条消息已经不能修改</source><translation>このメッセージはもう編集できません</translation></message>
<message><source>已超过 5 分钟，不能修改</source><translation>5 分を過ぎたため編集できません</translation></message>
<message><source>消息不能是空的</source><translation>メッセージを入力してください</translation></message>
<message><source>已发送申请，对方同意后会出现在好友里</source><translation>申請を送りました。相手が承認すると友達に表示されます</translation></message>
<message><source>已同意</source><translation>承認済み</translation></message>
<message><source>已拒绝</source><translation>拒否済み</translation></message>
<message><source>打开通知</source><translation>通知をオン</translation></message>
<message><source>已开启免打扰</source><translation>通知をオフにしました</translation></message>
<message><source>已关闭免打扰</source><translation>通知をオンにしました</translation></message>
<message><source>删除聊天记录</source><translation>チャット履歴を削除</translation></message>
<message><source>查看群资料</source><translation>グループ情報を見る</translation></message>
<message><source>语音通话</source><translation>音声通話</translation></message>
<message><source>视频通话</source><translation>ビデオ通話</translation></message>
<message><source>拉入黑名单</source><translation>ブロック</translation></message>
<message><source>只有群主和有权限的管理员可以清理</source><translation>削除できるのはオーナーと権限のある管理者だけです</translation></message>
<message><source>群里的消息会全部清掉。</source><translation>グループのメッセージがすべて削除されます。</translation></message>
<message><source>是否清空聊天记录</source><translation>チャット履歴を削除しますか？</translation></message>
<message><source>收藏夹里的消息会全部清掉。</source><translation>お気に入りのメッセージがすべて削除されます。</translation></message>
<message><source>删除全部记录</source><translation>すべて削除</translation></message>
<message><source>删除我的聊天记录</source><translation>自分のメッセージを削除</translation></message>
<message><source>删除对方聊天记录</source><translation>相手のメッセージを削除</translation></message>
<message><source>只删除你发出的消息。对方发出的消息还在。</source><translation>あなたが送ったメッセージだけを削除します。相手のメッセージは残ります。</translation></message>
<message><source>只删除对方发出的消息。你发出的消息还在。</source><translation>相手が送ったメッセージだけを削除します。あなたのメッセージは残ります。</translation></message>
<message><source>群里的聊天记录会从你这里清掉。</source><translation>このグループのチャット履歴があなたの側から削除されます。</translation></message>
<message><source>你和对方两边的全部聊天记录都会删除。</source><translation>あなたと相手の両方のチャット履歴がすべて削除されます。</translation></message>
<message><source>这条内容不在当前记录里</source><translation>この内容は現在の履歴にありません</translation></message>
<message><source>清空了聊天记录</source><translation>チャット履歴を削除しました</translation></message>
<message><source>%s 清空了聊天记录</source><translation>%sがチャット履歴を削除しました</translation></message>
<message><source>已删除好友，聊天记录已清除</source><translation>友達を削除し、チャット履歴を消去しました</translation></message>
<message><source>双方都不能再发消息。对方会从聊天列表和好友里消失，聊天记录会保留，之后只能在黑名单里找到。</source><translation>お互いにメッセージを送れなくなります。相手はトークリストと友達から消え、チャット履歴は残ります。その後はブロックリストでのみ見つけられます。</translation></message>
<message><source>确定把「%s」拉入黑名单？</source><translation>「%s」をブロックしますか？</translation></message>
<message><source>已拉入黑名单</source><translation>ブロックしました</translation></message>
<message><source>已经在黑名单里</source><translation>すでにブロックしています</translation></message>
<message><source>对方已被你拉黑</source><translation>相手をブロックしています</translation></message>
<message><source>拉黑没有成功</source><translation>ブロックできませんでした</translation></message>
<message><source>已解除黑名单</source><translation>ブロックを解除しました</translation></message>
<message><source>没有会话记录</source><translation>チャット履歴はありません</translation></message>
<message><source>取消置顶</source><translation>ピン留めを外す</translation></message>
<message><source>置顶</source><translation>ピン留め</translation></message>
<message><source>从列表移除</source><translation>リストから削除</translation></message>
<message><source>最多只能置顶10条</source><translation>ピン留めは 10 件までです</translation></message>
<message><source>删除对话</source><translation>トークを削除</translation></message>
<message><source>已删除对话，聊天记录已清除</source><translation>トークを削除し、チャット履歴を消去しました</translation></message>
<message><source>发消息</source><translation>メッセージを送る</translation></message>
<message><source>还在上传</source><translation>アップロード中です</translation></message>
<message><source>文件还在上传</source><translation>ファイルをアップロード中です</translation></message>
<message><source>还没有可以转发的好友或群</source><translation>転送できる友達やグループはまだありません</translation></message>
<message><source>转发自 %s</source><translation>%sからの転送</translation></message>
<message><source>查看详情</source><translation>詳細を見る</translation></message>
<message><source>把「%s」转发到「%s」？</source><translation>「%s」を「%s」に転送しますか？</translation></message>
<message><source>已转发到 %s</source><translation>%sに転送しました</translation></message>
<message><source>把 %s 条消息转发到「%s」？</source><translation>%s件のメッセージを「%s」に転送しますか？</translation></message>
<message><source>只能删除自己的消息</source><translation>削除できるのは自分のメッセージだけです</translation></message>
<message><source>同时删除对方的消息</source><translation>相手のメッセージも削除</translation></message>
<message><source>为所有人删除</source><translation>全員に対して削除</translation></message>
<message><source>同时删除这些人在本群的全部消息</source><translation>この人たちのこのグループでのメッセージもすべて削除</translation></message>
<message><source>同时删除此人在本群的全部消息</source><translation>この人のこのグループでのメッセージもすべて削除</translation></message>
<message><source>是否删除所选消息？</source><translation>選択したメッセージを削除しますか？</translation></message>
<message><source>是否删除这条消息？</source><translation>このメッセージを削除しますか？</translation></message>
<message><source>有消息还在同步，稍后再删</source><translation>同期中のメッセージがあります。あとで削除してください</translation></message>
<message><source>您已经在通话中啦！</source><translation>すでに通話中です！</translation></message>
<message><source>删除这条提示？</source><translation>このお知らせを削除しますか？</translation></message>
<message><source>群里的人都会看不到这条提示。</source><translation>グループの全員にこのお知らせが表示されなくなります。</translation></message>
<message><source>复制</source><translation>コピー</translation></message>
<message><source>全选</source><translation>すべて選択</translation></message>
<message><source>已复制</source><translation>コピーしました</translation></message>
<message><source>修改</source><translation>編集</translation></message>
<message><source>谁看过</source><translation>既読の人</translation></message>
<message><source>还没有其他人看过</source><translation>まだ誰も読んでいません</translation></message>
<message><source>在群里置顶</source><translation>グループにピン留め</translation></message>
<message><source>选择</source><translation>選択</translation></message>
<message><source>下载合集</source><translation>まとめてダウンロード</translation></message>
<message><source>还不能保存</source><translation>まだ保存できません</translation></message>
<message><source>已开始下载 %s 个</source><translation>%s件のダウンロードを開始しました</translation></message>
<message><source>已保存 %s 个到相册</source><translation>%s件をアルバムに保存しました</translation></message>
<message><source>群主关闭了消息表情</source><translation>オーナーがメッセージへのリアクションをオフにしました</translation></message>
<message><source>有一台 %s 刚刚登录</source><translation>%sがログインしました</translation></message>
<message><source>%s 台设备同时在线</source><translation>%s台が同時オンライン</translation></message>
<message><source>%s · 另有 %s 台</source><translation>%s · ほか %s台</translation></message>
<message><source>已退出登录</source><translation>ログアウトしました</translation></message>
<message><source>这个设备已在其他设备上被结束会话。</source><translation>この端末のセッションはほかの端末から終了されました。</translation></message>
<message><source>退出登录</source><translation>ログアウト</translation></message>
<message><source>退出「%s」后，会切到另一个已登录的账号。</source><translation>「%s」をログアウトすると、別のログイン済みアカウントに切り替わります。</translation></message>
<message><source>退出「%s」后，会回到登录页。</source><translation>「%s」をログアウトすると、ログイン画面に戻ります。</translation></message>
<message><source>切换账号</source><translation>アカウントを切り替え</translation></message>
<message><source>切换账号会切断当前通话，是否确认</source><translation>アカウントを切り替えると現在の通話が切れます。よろしいですか？</translation></message>
<message><source>添加账号会切断当前通话，是否确认</source><translation>アカウントを追加すると現在の通話が切れます。よろしいですか？</translation></message>
<message><source>当前通话会被挂断。</source><translation>現在の通話は切断されます。</translation></message>
<message><source>最多同时登录 %s 个账号</source><translation>同時にログインできるアカウントは%sつまで</translation></message>
<message><source> · 禁言</source><translation> · 発言禁止</translation></message>
<message><source>还不是好友</source><translation>まだ友達ではありません</translation></message>
<message><source>聊天</source><translation>トーク</translation></message>
<message><source>会话会出现在这里</source><translation>トークはここに表示されます</translation></message>
<message><source>[语音] %s</source><translation>[音声] %s</translation></message>
<message><source>好友</source><translation>友達</translation></message>
<message><source>%s 位好友</source><translation>友達 %s人</translation></message>
<message><source>还没有好友。点右上角加号，用对方的用户 ID 添加。</source><translation>まだ友達はいません。右上のプラスをタップし、相手のユーザー ID で追加しましょう。</translation></message>
<message><source>设置</source><translation>設定</translation></message>
<message><source>设置个性签名</source><translation>ひとことを設定</translation></message>
<message><source>通知和声音</source><translation>通知とサウンド</translation></message>
<message><source>提示音、系统通知和免打扰</source><translation>通知音、システム通知、通知オフ</translation></message>
<message><source>密码和绑定邮箱</source><translation>パスワードと登録メールアドレス</translation></message>
<message><source>隐私</source><translation>プライバシー</translation></message>
<message><source>%s 人</source><translation>%s人</translation></message>
<message><source>外观</source><translation>外観</translation></message>
<message><source>浅色、深色或跟随系统</source><translation>ライト、ダーク、またはシステムに合わせる</translation></message>
<message><source>%s 个文件正在下载</source><translation>%s件のファイルをダウンロード中</translation></message>
<message><source>%s 个文件</source><translation>%s件のファイル</translation></message>
<message><source>提示声音</source><translation>通知音</translation></message>
<message><source>新消息使用系统通知铃声。会话免打扰时不会响。</source><translation>新しいメッセージはシステムの通知音を使います。通知オフのトークでは鳴りません。</translation></message>
<message><source>系统通知</source><translation>システム通知</translation></message>
<message><source>在通知栏显示横幅。关掉后仍能在会话里看到新消息。</source><translation>通知エリアにバナーを表示します。オフにしてもトークで新しいメッセージを確認できます。</translation></message>
<message><source>来电铃声</source><translation>着信音</translation></message>
<message><source>别人打给你、你打给别人时都用这首。</source><translation>着信時と発信時の両方で使われます。</translation></message>
<message><source>跟随系统</source><translation>システムに合わせる</translation></message>
<message><source>浅色</source><translation>ライト</translation></message>
<message><source>深色</source><translation>ダーク</translation></message>
<message><source>新建</source><translation>新規</translation></message>
<message><source>创建新群</source><translation>新しいグループ</translation></message>
<message><source>正在输入%s</source><translation>が入力中%s</translation></message>
<message><source>和</source><translation>と</translation></message>
<message><source>草稿：</source><translation>下書き：</translation></message>
<message><source>选择一个聊天开始发消息</source><translation>トークを選んでメッセージを送りましょう</translation></message>
<message><source>置顶消息 %s/%s</source><translation>ピン留めメッセージ %s/%s</translation></message>
<message><source>上一条</source><translation>前へ</translation></message>
<message><source>下一条</source><translation>次へ</translation></message>
<message><source>原消息已删除</source><translation>元のメッセージは削除されました</translation></message>
<message><source>原消息不在当前记录里</source><translation>元のメッセージは現在の履歴にありません</translation></message>
<message><source>转发自 </source><translation>転送元：</translation></message>
<message><source>转发自</source><translation>転送元</translation></message>
<message><source>已选择 %s 条消息</source><translation>%s件のメッセージを選択</translation></message>
<message><source>更多</source><translation>その他</translation></message>
<message><source>修改消息</source><translation>メッセージを編集</translation></message>
<message><source>回复 %s：%s</source><translation>%sへの返信：%s</translation></message>
<message><source>修改文字说明…</source><translation>説明を編集…</translation></message>
<message><source>写消息…</source><translation>メッセージを入力…</translation></message>
<message><source>昵称 %s · ID %s</source><translation>名前 %s · ID %s</translation></message>
<message><source>可被搜索</source><translation>検索可能</translation></message>
<message><source>不可被搜索</source><translation>検索不可</translation></message>
<message><source>直接加我</source><translation>直接追加</translation></message>
<message><source>拒绝申请</source><translation>申請を拒否</translation></message>
<message><source>需要同意</source><translation>承認が必要</translation></message>
<message><source>常用</source><translation>よく使う項目</translation></message>
<message><source>等待对方确认</source><translation>相手の確認待ち</translation></message>
<message><source>已加入</source><translation>参加済み</translation></message>
<message><source>加入</source><translation>参加</translation></message>
<message><source>进群邀请</source><translation>グループ招待</translation></message>
<message><source>邀请你加入群聊</source><translation>グループチャットへの招待</translation></message>
<message><source>请输入对方的用户 ID</source><translation>相手のユーザー ID を入力してください</translation></message>
<message><source>这是你自己的用户 ID</source><translation>これはあなた自身のユーザー ID です</translation></message>
<message><source>输入对方的用户 ID。邮箱不公开，不能用来搜索。</source><translation>相手のユーザー ID を入力してください。メールアドレスは公開されないため検索できません。</translation></message>
<message><source>查找中</source><translation>検索中</translation></message>
<message><source>查找</source><translation>検索</translation></message>
<message><source>打招呼，对方同意后会成为第一条消息</source><translation>あいさつを書きましょう。承認されると最初のメッセージになります</translation></message>
<message><source>发送中</source><translation>送信中</translation></message>
<message><source>发送好友申请</source><translation>友達申請を送る</translation></message>
<message><source>请填写群名称</source><translation>グループ名を入力してください</translation></message>
<message><source>创建群组</source><translation>新しいグループ</translation></message>
<message><source>选择好友。也可以先不选，建成空群。</source><translation>友達を選んでください。選ばずに空のグループを作ることもできます。</translation></message>
<message><source>还没有好友，可以先建空群</source><translation>まだ友達がいません。先に空のグループを作れます</translation></message>
<message><source>创建中</source><translation>作成中</translation></message>
<message><source>创建</source><translation>作成</translation></message>
<message><source>转发到</source><translation>転送先</translation></message>
<message><source>正在录音 %s</source><translation>録音中 %s</translation></message>
<message><source>还剩 %s 秒</source><translation>残り %s 秒</translation></message>
<message><source>松手结束</source><translation>指を離すと終了</translation></message>
<message><source>信号优</source><translation>電波良好</translation></message>
<message><source>信号不佳</source><translation>電波が弱い</translation></message>
<message><source>信号很差</source><translation>電波が非常に弱い</translation></message>
<message><source>信号不可用</source><translation>電波なし</translation></message>
<message><source>呼叫没发出去</source><translation>発信できませんでした</translation></message>
<message><source>接通信号没发出去</source><translation>応答の信号を送信できませんでした</translation></message>
<message><source>需要麦克风和相机权限才能通话</source><translation>通話にはマイクとカメラの権限が必要です</translation></message>
<message><source>需要麦克风权限才能通话</source><translation>通話にはマイクの権限が必要です</translation></message>
<message><source>媒体连不上，请再试一次</source><translation>メディアに接続できません。もう一度お試しください</translation></message>
<message><source>约 %s</source><translation>約 %s</translation></message>
<message><source>这里没有可选择的内容</source><translation>ここには選択できるものがありません</translation></message>
<message><source>没有相机权限</source><translation>カメラの権限がありません</translation></message>
<message><source>没有相册权限</source><translation>写真へのアクセス権限がありません</translation></message>
<message><source>没有麦克风权限</source><translation>マイクの権限がありません</translation></message>
<message><source>没有权限</source><translation>権限がありません</translation></message>
<message><source>请求超时，请稍后再试</source><translation>リクエストがタイムアウトしました。しばらくしてからお試しください</translation></message>
<message><source>登录已失效，请重新登录</source><translation>ログインの有効期限が切れました。再度ログインしてください</translation></message>
<message><source>你们已经是好友</source><translation>すでに友達です</translation></message>
<message><source>填写的内容不对</source><translation>入力内容が正しくありません</translation></message>
<message><source>没有找到这条记录</source><translation>記録が見つかりません</translation></message>
<message><source>你们还不是好友</source><translation>まだ友達ではありません</translation></message>
<message><source>群主已开启全员禁言</source><translation>グループのオーナーが全員の発言を禁止しています</translation></message>
<message><source>没有这个权限</source><translation>この操作を行う権限がありません</translation></message>
<message><source>已经存在了</source><translation>すでに存在します</translation></message>
<message><source>登录已过期，请重新登录</source><translation>ログインの有効期限が切れました。もう一度ログインしてください</translation></message>
<message><source>这个账号已在其他设备登录</source><translation>このアカウントは別の端末でログインされました</translation></message>
<message><source>需要重新登录</source><translation>再ログインが必要です</translation></message>
<message><source>在这里重新登录</source><translation>ここで再ログイン</translation></message>
<message><source>「%s」已在其他设备登录。在这里重新登录后，那台设备会退出登录。</source><translation>「%s」は別の端末でログインされました。ここで再ログインすると、その端末はログアウトされます。</translation></message>
<message><source>重新登录</source><translation>再ログイン</translation></message>
<message><source>同时在线设备太多了</source><translation>同時にオンラインの端末が多すぎます</translation></message>
<message><source>服务器忙，请稍后再试</source><translation>サーバーが混み合っています。しばらくしてからもう一度お試しください</translation></message>
<message><source>文件已过期</source><translation>ファイルの有効期限が切れています</translation></message>
<message><source>发送太频繁，稍后再试</source><translation>送信が多すぎます。しばらくしてからお試しください</translation></message>
<message><source>验证码已过期，请重新发送</source><translation>確認コードの有効期限が切れました。もう一度送信してください</translation></message>
<message><source>验证码已使用，请重新发送</source><translation>確認コードは使用済みです。もう一度送信してください</translation></message>
<message><source>验证码不对</source><translation>確認コードが違います</translation></message>
<message><source>别人加我</source><translation>受け取った申請</translation></message>
<message><source>我添加的</source><translation>送った申請</translation></message>
<message><source>还没有人加你</source><translation>まだ誰からも申請はありません</translation></message>
<message><source>还没有添加记录</source><translation>まだ申請を送っていません</translation></message>
<message><source>同意</source><translation>承認</translation></message>
<message><source>对方已同意</source><translation>承認されました</translation></message>
<message><source>对方已拒绝</source><translation>拒否されました</translation></message>
<message><source>待同意</source><translation>承認待ち</translation></message>
<message><source>等待验证</source><translation>確認待ち</translation></message>
<message><source>还没有群。点右上角加号可以创建。</source><translation>まだグループはありません。右上のプラスをタップして作成できます。</translation></message>
<message><source>自己创建</source><translation>自分で作成</translation></message>
<message><source>允许通过用户 ID 找到我</source><translation>ユーザー ID で自分を検索できるようにする</translation></message>
<message><source>关掉之后，别人用你的 ID 也搜索不到你。</source><translation>オフにすると、ID を使っても他の人はあなたを検索できません。</translation></message>
<message><source>别人添加我</source><translation>友達追加の申請</translation></message>
<message><source>需要我同意</source><translation>承認が必要</translation></message>
<message><source>对方的打招呼会留在申请里，同意后成为第一条消息。</source><translation>相手のあいさつは申請に残り、承認すると最初のメッセージになります。</translation></message>
<message><source>不需要同意，直接加我</source><translation>承認なしで直接追加</translation></message>
<message><source>打开应用后会自动通过，打招呼成为第一条消息。</source><translation>アプリを開くと自動で承認され、あいさつが最初のメッセージになります。</translation></message>
<message><source>拒绝所有申请</source><translation>すべての申請を拒否</translation></message>
<message><source>别人不能把你加为好友。</source><translation>他の人はあなたを友達に追加できません。</translation></message>
<message><source>别人拉我进群</source><translation>グループへの招待</translation></message>
<message><source>可以直接拉我进群</source><translation>直接グループに追加できる</translation></message>
<message><source>好友邀请后，你会马上出现在群里。</source><translation>友達に招待されると、すぐにグループに参加します。</translation></message>
<message><source>要我点邀请才进群</source><translation>招待をタップしてから参加</translation></message>
<message><source>对方会把邀请发到你们的聊天里，你点气泡后才加入。</source><translation>招待はあなたとのトークに送られ、吹き出しをタップすると参加します。</translation></message>
<message><source>不允许邀请我进群</source><translation>グループへの招待を許可しない</translation></message>
<message><source>别人邀请时会看到你开启了进群保护。</source><translation>招待しようとした人には、グループ招待を制限していることが表示されます。</translation></message>
<message><source>群组「%s」</source><translation>グループ「%s」</translation></message>
<message><source>%s 创建了%s</source><translation>%sが%sを作成しました</translation></message>
<message><source>群成员：%s</source><translation>メンバー：%s</translation></message>
<message><source>未接听</source><translation>不在着信</translation></message>
<message><source>通话结束  通话时间 %s</source><translation>通話終了  通話時間 %s</translation></message>
<message><source>已取消</source><translation>キャンセル済み</translation></message>
<message><source>通话中断  通话时间 %s</source><translation>通話中断  通話時間 %s</translation></message>
<message><source>去电</source><translation>発信</translation></message>
<message><source>来电</source><translation>着信</translation></message>
<message><source>1小时只能获取10次验证码，请稍后再试</source><translation>確認コードの取得は 1 時間に 10 回までです。しばらくしてからお試しください</translation></message>
<message><source>请 %s 秒后再获取验证码</source><translation>%s秒後に確認コードを再取得できます</translation></message>
<message><source>正式服务</source><translation>本番サービス</translation></message>
<message><source>测试服务</source><translation>テストサービス</translation></message>
<message><source>测试</source><translation>テスト</translation></message>
<message><source>请在浏览器里允许使用麦克风</source><translation>ブラウザでマイクの使用を許可してください</translation></message>
<message><source>网页上不能用其他应用打开</source><translation>Web 版ではほかのアプリで開けません</translation></message>
<message><source>读取文件失败</source><translation>ファイルを読み込めませんでした</translation></message>
<message><source>网页请重新下载</source><translation>Web 版ではもう一度ダウンロードしてください</translation></message>
<message><source>没有录到声音</source><translation>音声が録音されていません</translation></message>
<message><source>varint 过长</source><translation>varint が長すぎます</translation></message>
<message><source>varint 被截断</source><translation>varint が途中で切れています</translation></message>
<message><source>字段被截断</source><translation>フィールドが途中で切れています</translation></message>
<message><source>不支持的 protobuf 类型 %s</source><translation>未対応の protobuf 型 %s</translation></message>
<message><source>[GIF动图]</source><translation>[GIF]</translation></message>
<message><source>[文件] %s</source><translation>[ファイル] %s</translation></message>
<message><source>图片</source><translation>画像</translation></message>
<message><source>%s 邀请 %s 加入了群组</source><translation>%sが%sをグループに招待しました</translation></message>
<message><source>%s 加入了群组</source><translation>%sがグループに参加しました</translation></message>
<message><source>%s 把本群改为公开群，拿到群链接的人都能加入</source><translation>%s がこのグループを公開グループにしました。グループリンクを持つ人は誰でも参加できます</translation></message>
<message><source>%s 把本群改为私有群，之前的群链接和邀请都已失效</source><translation>%s がこのグループを非公開グループにしました。これまでのグループリンクと招待は無効です</translation></message>
<message><source>%s 移出</source><translation>%s に除外</translation></message>
<message><source>[公开群] %s</source><translation>[公開グループ] %s</translation></message>
<message><source>[公开频道] %s</source><translation>[公開チャンネル] %s</translation></message>
<message><source>[私有频道邀请] %s</source><translation>[非公開チャンネルの招待] %s</translation></message>
<message><source>[私有频道邀请] %s，请升级 Mivora 后查看</source><translation>[非公開チャンネルの招待] %s（Mivora を更新すると開けます）</translation></message>
<message><source>「%s」会离开这个频道，之后也不能再加入，除非你在「已移出」里允许他，或单独给他发邀请卡片。</source><translation>「%s」をチャンネルから外します。「除外済み」で許可するか、招待カードを個別に送らない限り再参加できません。</translation></message>
<message><source>「%s」可以重新加入这个频道（不会自动加回来）。</source><translation>「%s」はこのチャンネルに再参加できるようになります（自動では戻りません）。</translation></message>
<message><source>之前发出的邀请卡片都会失效。已经加入的订阅者不受影响。</source><translation>これまでに送った招待カードは無効になります。参加済みの登録者には影響しません。</translation></message>
<message><source>之前发出的邀请卡片都会失效。群里的成员不受影响。</source><translation>これまでに送った招待カードは無効になります。グループのメンバーには影響しません。</translation></message>
<message><source>你已被移出这个频道，不能再加入</source><translation>このチャンネルから外されたため、再参加できません</translation></message>
<message><source>你没有邀请别人进这个群的权限</source><translation>このグループに人を招待する権限がありません</translation></message>
<message><source>你被移出过这个群，需要群成员重新邀请</source><translation>このグループから外されたことがあるため、メンバーに再度招待してもらう必要があります</translation></message>
<message><source>允许</source><translation>許可</translation></message>
<message><source>允许再加入</source><translation>再参加を許可</translation></message>
<message><source>公开群</source><translation>公開グループ</translation></message>
<message><source>公开群：拿到群链接或群名片的人都能直接加入</source><translation>公開グループ：グループリンクまたはグループカードを持つ人は誰でも直接参加できます</translation></message>
<message><source>公开频道：拿到链接或频道名片的人都能加入</source><translation>公開チャンネル：リンクまたはチャンネルカードを持つ人は誰でも参加できます</translation></message>
<message><source>公开：拿到链接或频道名片的人都能查看和加入</source><translation>公開：リンクまたはチャンネルカードを持つ人は誰でも閲覧・参加できます</translation></message>
<message><source>分享群聊</source><translation>グループを共有</translation></message>
<message><source>切换</source><translation>切り替え</translation></message>
<message><source>切换后，之前发出的群链接、二维码和邀请卡片全部失效，别人再点会提示邀请已过期。群里的成员不受影响。</source><translation>切り替えると、これまでに送ったグループリンク、QR コード、招待カードはすべて無効になり、タップした人には招待の期限切れが表示されます。グループのメンバーには影響しません。</translation></message>
<message><source>切换后，之前发出的邀请链接、二维码和邀请卡片全部失效，别人再点会提示邀请已过期。已经加入的订阅者不受影响。</source><translation>切り替えると、これまでに送った招待リンク、QR コード、招待カードはすべて無効になり、タップした人には招待の期限切れが表示されます。参加済みの登録者には影響しません。</translation></message>
<message><source>加入太频繁，请稍后再试</source><translation>参加の操作が多すぎます。しばらくしてからお試しください</translation></message>
<message><source>加入群聊</source><translation>グループチャットに参加</translation></message>
<message><source>发送邀请卡片</source><translation>招待カードを送る</translation></message>
<message><source>发邀请卡片到会话里，只有看到卡片的人能加入；卡片不能转发和复制</source><translation>招待カードをトークに送ります。カードを見た人だけが参加でき、カードは転送やコピーができません</translation></message>
<message><source>另一台设备 %s</source><translation>別の端末 %s</translation></message>
<message><source>另一台设备呼叫中</source><translation>別の端末で発信中</translation></message>
<message><source>另一台设备通话中</source><translation>別の端末で通話中</translation></message>
<message><source>正在另一台设备呼叫…</source><translation>別の端末で発信中…</translation></message>
<message><source>正在另一台设备通话中</source><translation>別の端末で通話中</translation></message>
<message><source>正在另一台设备通话中  %s</source><translation>別の端末で通話中  %s</translation></message>
<message><source>正在另一台设备通话中，不能再打电话</source><translation>別の端末で通話中のため、発信できません</translation></message>
<message><source>已允许</source><translation>許可しました</translation></message>
<message><source>已改为公开群</source><translation>公開グループに変更しました</translation></message>
<message><source>已改为私有群</source><translation>非公開グループに変更しました</translation></message>
<message><source>UIKeyInputPageUp</source><translation>Page Up</translation></message>
<message><source>已移出</source><translation>除外済み</translation></message>
<message><source>已重置，之前的邀请已失效</source><translation>リセットしました。以前の招待は無効です</translation></message>
<message><source>把私有群「%s」的邀请卡片发到「%s」？只有这个会话里的人能用它加入。</source><translation>非公開グループ「%s」の招待カードを「%s」に送りますか？このトークの人だけが参加に使えます。</translation></message>
<message><source>把私有频道「%s」的邀请卡片发到「%s」？只有这个会话里的人能用它加入。</source><translation>非公開チャンネル「%s」の招待カードを「%s」に送りますか？このトークの人だけが参加に使えます。</translation></message>
<message><source>把群聊「%s」发给「%s」？</source><translation>グループ「%s」を「%s」に送りますか？</translation></message>
<message><source>换一个新链接，之前的链接和名片都失效</source><translation>新しいリンクに変更します。以前のリンクとカードは無効になります</translation></message>
<message><source>改为公开群</source><translation>公開グループにする</translation></message>
<message><source>改为公开频道</source><translation>公開チャンネルにする</translation></message>
<message><source>改为私有群</source><translation>非公開グループにする</translation></message>
<message><source>改为私有频道</source><translation>非公開チャンネルにする</translation></message>
<message><source>有频道链接，拿到链接或频道名片的人都能查看和加入</source><translation>チャンネルリンクがあり、リンクまたはチャンネルカードを持つ人は誰でも閲覧・参加できます</translation></message>
<message><source>没有被移出的人</source><translation>除外された人はいません</translation></message>
<message><source>没有频道链接，只有收到你邀请卡片的人才能加入</source><translation>チャンネルリンクはなく、あなたの招待カードを受け取った人だけが参加できます</translation></message>
<message><source>私有群</source><translation>非公開グループ</translation></message>
<message><source>私有群邀请</source><translation>非公開グループの招待</translation></message>
<message><source>私有群：没有群链接，只能由成员发邀请卡片</source><translation>非公開グループ：グループリンクはなく、メンバーだけが招待カードを送れます</translation></message>
<message><source>私有邀请卡片不能转发</source><translation>非公開の招待カードは転送できません</translation></message>
<message><source>私有频道邀请</source><translation>非公開チャンネルの招待</translation></message>
<message><source>私有频道：没有链接，只能由你发邀请卡片</source><translation>非公開チャンネル：リンクはなく、招待カードを送れるのはあなただけです</translation></message>
<message><source>私有：没有链接，只有收到你邀请卡片的人能加入</source><translation>非公開：リンクはなく、あなたの招待カードを受け取った人だけが参加できます</translation></message>
<message><source>等待对方加入</source><translation>相手の参加を待っています</translation></message>
<message><source>网页上请发送 80 MB 以内的视频，更大的请用手机发送</source><translation>Web 版では 80 MB 以内の動画を送ってください。それより大きい動画はスマホから送ってください</translation></message>
<message><source>群会换一个新链接，之前的链接、二维码和群名片都会失效。群里的成员不受影响。</source><translation>グループのリンクが新しくなり、以前のリンク、QR コード、グループカードは無効になります。グループのメンバーには影響しません。</translation></message>
<message><source>群类型</source><translation>グループの種類</translation></message>
<message><source>群链接</source><translation>グループリンク</translation></message>
<message><source>让之前发出的邀请卡片都失效</source><translation>これまでに送った招待カードを無効にする</translation></message>
<message><source>该邀请已过期</source><translation>この招待は期限切れです</translation></message>
<message><source>还没有频道。点右上角加号可以新建频道。</source><translation>まだチャンネルはありません。右上のプラスをタップして作成できます。</translation></message>
<message><source>这个频道已被管理员禁言</source><translation>このチャンネルは管理者により発言禁止になっています</translation></message>
<message><source>这个频道已被管理员禁言，暂时不能发布</source><translation>このチャンネルは管理者により発言禁止になっているため、現在は投稿できません</translation></message>
<message><source>这个频道已被管理员禁言，暂时不能发布、修改内容和资料。</source><translation>このチャンネルは管理者により発言禁止になっているため、現在は投稿、内容や情報の編集ができません。</translation></message>
<message><source>这些人被移出了频道，不能再加入。允许之后，他们可以通过链接或你的邀请卡片重新加入。</source><translation>この人たちはチャンネルから外されたため、再参加できません。許可すると、リンクまたはあなたの招待カードから再参加できます。</translation></message>
<message><source>这张邀请卡片不是发给你的</source><translation>この招待カードはあなた宛てではありません</translation></message>
<message><source>邀请你加入私有群</source><translation>非公開グループへの招待</translation></message>
<message><source>邀请你加入私有频道</source><translation>非公開チャンネルへの招待</translation></message>
<message><source>邀请太频繁，请稍后再试</source><translation>招待が多すぎます。しばらくしてからお試しください</translation></message>
<message><source>邀请好友加入</source><translation>友達を招待</translation></message>
<message><source>重置邀请</source><translation>招待をリセット</translation></message>
<message><source>频道会换一个新链接，之前的链接、二维码和频道名片都会失效。已经加入的订阅者不受影响。</source><translation>チャンネルのリンクが新しくなり、以前のリンク、QR コード、チャンネルカードは無効になります。参加済みの登録者には影響しません。</translation></message>
<message><source>频道链接还没准备好，请稍后再试</source><translation>チャンネルリンクの準備ができていません。しばらくしてからお試しください</translation></message>
<message><source>「%s」会离开这个频道，之后也不能再加入，除非你在「已移出」里允许他。</source><translation>「%s」をチャンネルから外します。「除外済み」で許可しない限り再参加できません。</translation></message>
<message><source>这个浏览器不能使用麦克风</source><translation>このブラウザではマイクを使用できません</translation></message>
<message><source>这个浏览器不能录音</source><translation>このブラウザでは録音できません</translation></message>
<message><source>没有找到麦克风</source><translation>マイクが見つかりません</translation></message>
<message><source>麦克风正被别的程序占用</source><translation>マイクがほかのプログラムで使用中です</translation></message>
<message><source>浏览器没有让声音播放，请再点一下</source><translation>ブラウザが再生をブロックしました。もう一度クリックしてください</translation></message>
<message><source>这段语音放不了</source><translation>この音声メッセージは再生できません</translation></message>
<message><source>最近聊天</source><translation>最近のトーク</translation></message>
<message><source>好友和群</source><translation>友達とグループ</translation></message>
<message><source>选择要发到的聊天</source><translation>送信先のトークを選択</translation></message>
<message><source>发到「%s」</source><translation>送信先：「%s」</translation></message>
<message><source>私有邀请卡片只有发到的这个会话里的人能用来加入。</source><translation>非公開の招待カードで参加できるのは、送信先のトークにいる人だけです。</translation></message>
<message><source>%s 位数字密码</source><translation>%s 桁のパスコード</translation></message>
<message><source>4 位数字</source><translation>4 桁の数字</translation></message>
<message><source>6 位数字</source><translation>6 桁の数字</translation></message>
<message><source>两次输入的密码不一致，请重新设置</source><translation>パスコードが一致しません。もう一度設定してください</translation></message>
<message><source>修改锁屏密码</source><translation>パスコードを変更</translation></message>
<message><source>全部退出</source><translation>すべてログアウト</translation></message>
<message><source>关闭后，打开 Mivora 不再需要密码，通知会重新显示消息内容。</source><translation>オフにすると、Mivora を開くときにパスコードが不要になり、通知にメッセージの内容が再び表示されます。</translation></message>
<message><source>关闭锁屏密码</source><translation>パスコードをオフにする</translation></message>
<message><source>再输入一次</source><translation>もう一度入力</translation></message>
<message><source>密码不对，还可以试 %s 次</source><translation>パスコードが違います。あと %s 回試せます。</translation></message>
<message><source>密码只保存在这台设备上，不会同步，换手机不会带过去。</source><translation>パスコードはこの端末にだけ保存され、同期されないため、ほかのパソコンには引き継がれません。</translation></message>
<message><source>已开启 · %s</source><translation>オン · %s</translation></message>
<message><source>开启后，离开 Mivora 一段时间再回来，需要输入密码或用面容、指纹解锁。</source><translation>オンにすると、Mivora からしばらく離れて戻ったときに、パスコードまたは顔・指紋でのロック解除が必要になります。</translation></message>
<message><source>开启后，离开 Mivora 一段时间再回来，需要输入密码解锁。</source><translation>オンにすると、Mivora からしばらく離れて戻ったときに、パスコードでのロック解除が必要になります。</translation></message>
<message><source>忘记密码只能退出这台设备上的全部账号，再重新登录。</source><translation>パスコードを忘れた場合は、この端末のすべてのアカウントからログアウトし、再度ログインするしかありません。</translation></message>
<message><source>忘记密码？</source><translation>パスコードを忘れた場合</translation></message>
<message><source>忘记锁屏密码？</source><translation>パスコードを忘れましたか？</translation></message>
<message><source>打开 Mivora 时需要输入密码</source><translation>Mivora を開くときにパスコードを要求</translation></message>
<message><source>指纹或面部解锁</source><translation>指紋または顔でロック解除</translation></message>
<message><source>有新消息</source><translation>新しいメッセージがあります</translation></message>
<message><source>正在退出所有账号…</source><translation>すべてのアカウントからログアウト中…</translation></message>
<message><source>用%s解锁</source><translation>%s でロック解除</translation></message>
<message><source>确认是你本人</source><translation>本人確認</translation></message>
<message><source>离开 1 分钟后</source><translation>1 分後</translation></message>
<message><source>离开 30 分钟后</source><translation>30 分後</translation></message>
<message><source>离开 5 分钟后</source><translation>5 分後</translation></message>
<message><source>离开 Mivora（切到后台或别的应用）超过这个时间，回来时要输入密码。</source><translation>Mivora から離れて（バックグラウンドやほかのアプリ）この時間を過ぎると、戻ったときにパスコードが必要です。</translation></message>
<message><source>立即</source><translation>すぐに</translation></message>
<message><source>继续</source><translation>続ける</translation></message>
<message><source>自动锁定</source><translation>自動ロック</translation></message>
<message><source>解锁 Mivora</source><translation>Mivora のロックを解除</translation></message>
<message><source>解锁方式</source><translation>ロック解除の方法</translation></message>
<message><source>触控 ID</source><translation>Touch ID</translation></message>
<message><source>设置锁屏密码</source><translation>パスコードを設定</translation></message>
<message><source>输入密码</source><translation>パスコードを入力</translation></message>
<message><source>输入当前密码</source><translation>現在のパスコードを入力</translation></message>
<message><source>输入新的 %s 位数字密码</source><translation>新しい %s 桁のパスコードを入力</translation></message>
<message><source>输入锁屏密码</source><translation>パスコードを入力</translation></message>
<message><source>输错次数太多，请 %s 后再试</source><translation>試行回数が多すぎます。%s 後にもう一度お試しください。</translation></message>
<message><source>通知只显示发消息的人或群名，不显示消息内容。</source><translation>通知には送信者またはグループ名だけを表示し、メッセージの内容は表示しません。</translation></message>
<message><source>锁屏后，通知只显示发消息的人或群名，不显示内容。密码只保存在这台设备上，不会同步到其他设备。</source><translation>ロック中は、通知に送信者またはグループ名だけを表示し、内容は表示しません。パスコードはこの端末にだけ保存され、ほかの端末には同期されません。</translation></message>
<message><source>锁屏密码</source><translation>パスコードロック</translation></message>
<message><source>锁屏密码只保存在这台设备上，无法找回。继续的话会关闭锁屏密码，并清除本机记住的邮箱和缓存。</source><translation>パスコードはこの端末にだけ保存されていて、復元できません。続けると、パスコードロックがオフになり、この端末に保存されたメールアドレスとキャッシュが消去されます。</translation></message>
<message><source>锁屏密码只保存在这台设备上，无法找回。继续的话，这台设备上已登录的 %s 个账号会全部退出，并清除记住的邮箱、本机聊天记录和缓存，之后需要重新输入邮箱和密码登录。</source><translation>パスコードはこの端末にだけ保存されていて、復元できません。続けると、この端末でログイン中の %s 個のアカウントがすべてログアウトされ、保存されたメールアドレス、端末内のチャット履歴とキャッシュが消去されます。その後、メールアドレスとパスワードでログインし直してください。</translation></message>
<message><source>锁屏密码已开启</source><translation>パスコードロックはオンです</translation></message>
<message><source>面容 ID</source><translation>Face ID</translation></message>
<message><source>测试版改成独立的「Mivora 测试」App：单独的包名和图标，可以和正式版装在同一台设备上</source><translation>テスト版は独立したアプリ「Mivora テスト」になりました。パッケージ名とアイコンが別なので、正式版と同じデバイスに入れられます</translation></message>
<message><source>版本信息里显示这是测试服务还是正式服务</source><translation>バージョン情報にテストサービスか正式サービスかを表示</translation></message>
<message><source>协议条款改为在官网查看；协议更新后需要重新勾选同意；版本信息里可以看到协议版本</source><translation>規約は公式サイトで確認するようになりました。規約の更新後は改めて同意が必要です。バージョン情報で規約のバージョンを確認できます</translation></message>
<message><source>更新用户协议和隐私政策</source><translation>利用規約とプライバシーポリシーを更新</translation></message>
<message><source>安装时「开机时自动启动」单独一项；关闭窗口后始终在托盘继续收消息，这一点不能关</source><translation>インストール時の「ログイン時に自動起動」を独立した項目にしました。ウィンドウを閉じても常にトレイでメッセージを受信し続けます（オフにはできません）</translation></message>
<message><source>首个 Windows 版，功能和 Mac 版对齐；关闭窗口后留在托盘，继续收消息</source><translation>最初の Windows 版。機能は Mac 版と同等です。ウィンドウを閉じてもトレイに残り、メッセージを受信し続けます</translation></message>
<message><source>系统通知带发送人头像，点通知直接打开会话；任务栏和托盘显示未读数</source><translation>通知に送信者のアイコンを表示し、クリックでチャットを開きます。タスクバーとトレイに未読数を表示</translation></message>
<message><source>拖文件到窗口发送、Ctrl+V 粘贴图片、复制图片和视频、另存为、语音消息、视频剪辑</source><translation>ファイルをウィンドウにドロップして送信、Ctrl+V で画像を貼り付け、画像と動画のコピー、名前を付けて保存、ボイスメッセージ、動画のトリミング</translation></message>
<message><source>锁屏密码可用 Windows Hello 解锁；安装时可选开机自动启动；新版本在应用内下载后自动安装</source><translation>パスコードロックは Windows Hello で解除できます。インストール時にログイン時の自動起動を選べます。新しいバージョンはアプリ内でダウンロードして自動インストール</translation></message>
<message><source>%s 个会话 · %s 条未读</source><translation>チャット %s 件 · 未読 %s 件</translation></message>
<message><source>登录信息没能保存在这台电脑上，下次启动需要重新登录</source><translation>ログイン情報をこのコンピューターに保存できませんでした。次回の起動時にもう一度ログインしてください</translation></message>
<message><source>钥匙环没有解锁，这台电脑记不住你的账号。请解锁钥匙环（还没有钥匙环就新建一个），然后再登录</source><translation>キーリングがロックされているため、このパソコンにアカウントを保存できません。キーリングのロックを解除して（キーリングがない場合は新しく作成して）から、もう一度ログインしてください。</translation></message>
<message><source>这台电脑没有钥匙环服务，记不住你的账号。请安装并打开钥匙环，然后再登录</source><translation>このパソコンにはキーリングサービスがないため、アカウントを保存できません。キーリングをインストールして起動してから、もう一度ログインしてください。</translation></message>
<message><source>Mivora 没能启动：%s</source><translation>Mivora を起動できませんでした：%s</translation></message>
<message><source>有 %s 条内容没能删除</source><translation>%s 件の投稿を削除できませんでした</translation></message>
<message><source>保存合集</source><translation>アルバムを保存</translation></message>
<message><source>最多同时置顶 %s 条</source><translation>ピン留めできるのは最大 %s 件です</translation></message>
<message><source>频道简介（可选）</source><translation>チャンネルの説明（任意）</translation></message>
<message><source>打不开这个链接</source><translation>このリンクを開けません</translation></message>
<message><source>%s：</source><translation>%s：</translation></message>
<message><source>1 位成员</source><translation>メンバー 1人</translation></message>
<message><source>没有找到摄像头，可以从相册选择二维码图片</source><translation>カメラが見つかりません。QR コードの画像を選べます</translation></message>
<message><source>摄像头打不开：%s</source><translation>カメラを開けません：%s</translation></message>
<message><source>1 位好友</source><translation>友達 1人</translation></message>
<message><source>这台设备没有系统的通知设置</source><translation>この端末にはシステムの通知設定がありません</translation></message>
<message><source>1 条消息</source><translation>メッセージ 1件</translation></message>
<message><source>锁屏密码只保存在这台设备上，无法找回。继续的话，这台设备上已登录的 1 个账号会退出，并清除记住的邮箱、本机聊天记录和缓存，之后需要重新输入邮箱和密码登录。</source><translation>パスコードはこの端末にだけ保存されていて、復元できません。続けると、この端末でログイン中の 1 個のアカウントがログアウトされ、保存されたメールアドレス、端末内のチャット履歴とキャッシュが消去されます。その後、メールアドレスとパスワードでログインし直してください。</translation></message>
<message><source>密码不对，还可以试 1 次</source><translation>パスコードが違います。あと 1 回試せます。</translation></message>
<message><source>1 个文件正在下载</source><translation>1件のファイルをダウンロード中</translation></message>
<message><source>1 个文件</source><translation>1件のファイル</translation></message>
<message><source>1 人</source><translation>1人</translation></message>
<message><source>还剩 1 秒</source><translation>残り 1 秒</translation></message>
<message><source>请 1 秒后再获取验证码</source><translation>1秒後に確認コードを再取得できます</translation></message>
<message><source>有 1 条内容没能删除</source><translation>1 件の投稿を削除できませんでした</translation></message>
<message><source>、</source><translation>、</translation></message>
<message><source>二维码暂时无法显示</source><translation>QR コードを表示できません</translation></message>
<message><source>图片不能超过 24 MB</source><translation>24 MB を超える画像は使えません</translation></message>
<message><source>图片读不出来</source><translation>画像を読み込めませんでした</translation></message>
<message><source>「%s」</source><translation>「%s」</translation></message>
<message><source>%s %s</source><translation>%s %s</translation></message>
<message><source>语音</source><comment>call kind</comment><translation>音声</translation></message>
<message><source>视频</source><comment>call kind</comment><translation>ビデオ</translation></message>
</context>
</TS>
