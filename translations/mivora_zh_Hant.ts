<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_Hant" sourcelanguage="zh_CN">
<context>
    <name>Mivora</name>
<message><source>对方会看不到你的画面。可以在「设置 → 隐私和安全性 → 摄像头」里打开「让桌面应用访问你的摄像头」。</source><translation>對方會看不到你的畫面。可以在「設置 → 隱私和安全性 → 攝像頭」裡打開「讓桌面應用訪問你的攝像頭」。</translation></message>
<message><source>位置：设置 → 隐私和安全性 → 麦克风，打开「让桌面应用访问你的麦克风」。</source><translation>位置：設置 → 隱私和安全性 → 麥克風，打開「讓桌面應用訪問你的麥克風」。</translation></message>
<message><source>点「安装」后 Mivora 会关闭，装好新版本后自动重新打开。</source><translation>點「安裝」後 Mivora 會關閉，裝好新版本後自動重新打開。</translation></message>
<message><source>%s 位订阅者</source><translation>%s 位訂閱者</translation></message>
<message><source>1 位订阅者</source><translation>1 位訂閱者</translation></message>
<message><source>%s 加入</source><translation>%s 加入</translation></message>
<message><source>[频道] %s</source><translation>[頻道] %s</translation></message>
<message><source>「%s」会离开这个频道。公开频道他还能自己再加入。</source><translation>「%s」會離開這個頻道。公開頻道他還能自己再加入。</translation></message>
<message><source>「%s」会离开这个频道，需要你重新邀请才能回来。</source><translation>「%s」會離開這個頻道，需要你重新邀請才能回來。</translation></message>
<message><source>上传太频繁，请稍后再试</source><translation>上傳太頻繁，請稍後再試</translation></message>
<message><source>举报太频繁，请稍后再试</source><translation>舉報太頻繁，請稍後再試</translation></message>
<message><source>举报这条内容</source><translation>舉報這條內容</translation></message>
<message><source>之前发出去的邀请和链接都会失效，已经加入的订阅者不受影响。</source><translation>之前發出去的邀請和鏈接都會失效，已經加入的訂閱者不受影響。</translation></message>
<message><source>你创建的频道已经太多了</source><translation>你創建的頻道已經太多了</translation></message>
<message><source>你已不在这个频道里</source><translation>你已不在這個頻道里</translation></message>
<message><source>允许表情回应</source><translation>允許表情回應</translation></message>
<message><source>允许转发和保存</source><translation>允許轉發和保存</translation></message>
<message><source>公开频道</source><translation>公開頻道</translation></message>
<message><source>公开频道：拿到频道名片的人都能查看和加入</source><translation>公開頻道：拿到頻道名片的人都能查看和加入</translation></message>
<message><source>公开：拿到频道名片的人都能查看和加入</source><translation>公開：拿到頻道名片的人都能查看和加入</translation></message>
<message><source>关闭后订阅者不能转发、复制、保存频道里的内容</source><translation>關閉後訂閱者不能轉發、複製、保存頻道里的內容</translation></message>
<message><source>内容不能是空的</source><translation>內容不能是空的</translation></message>
<message><source>分享频道</source><translation>分享頻道</translation></message>
<message><source>删除后所有订阅者都看不到。</source><translation>刪除後所有訂閱者都看不到。</translation></message>
<message><source>删除后所有订阅者都看不到这个频道和里面的内容。</source><translation>刪除後所有訂閱者都看不到這個頻道和裡面的內容。</translation></message>
<message><source>删除这 %s 条内容？</source><translation>刪除這 %s 條內容？</translation></message>
<message><source>删除这条内容？</source><translation>刪除這條內容？</translation></message>
<message><source>删除频道</source><translation>刪除頻道</translation></message>
<message><source>加入频道</source><translation>加入頻道</translation></message>
<message><source>加入频道后才能这样做</source><translation>加入頻道後才能這樣做</translation></message>
<message><source>加载更多</source><translation>加載更多</translation></message>
<message><source>博主不允许转发这个频道的内容</source><translation>博主不允許轉發這個頻道的內容</translation></message>
<message><source>博主不能退订自己的频道，可以删除频道</source><translation>博主不能退訂自己的頻道，可以刪除頻道</translation></message>
<message><source>博主关闭了表情回应</source><translation>博主關閉了表情回應</translation></message>
<message><source>参数不对</source><translation>參數不對</translation></message>
<message><source>发出超过 1 小时，不能再修改</source><translation>發出超過 1 小時，不能再修改</translation></message>
<message><source>发布到频道…</source><translation>發佈到頻道…</translation></message>
<message><source>发给好友或群，对方点开就能加入</source><translation>發給好友或羣，對方點開就能加入</translation></message>
<message><source>只有你能看到谁订阅了</source><translation>只有你能看到誰訂閱了</translation></message>
<message><source>只有你能看到这个列表。订阅者之间互相看不到，也不知道频道是谁创建的。</source><translation>只有你能看到這個列表。訂閱者之間互相看不到，也不知道頻道是誰創建的。</translation></message>
<message><source>只有博主可以删除频道里的内容</source><translation>只有博主可以刪除頻道里的內容</translation></message>
<message><source>只有博主可以发内容</source><translation>只有博主可以發內容</translation></message>
<message><source>只有博主可以这样做</source><translation>只有博主可以這樣做</translation></message>
<message><source>只有收到你邀请的人才能查看和加入</source><translation>只有收到你邀請的人才能查看和加入</translation></message>
<message><source>名称和简介</source><translation>名稱和簡介</translation></message>
<message><source>头像没有上传成功，可以在频道资料里再换</source><translation>頭像沒有上傳成功，可以在頻道資料裡再換</translation></message>
<message><source>已加入频道</source><translation>已加入頻道</translation></message>
<message><source>已加入，点开查看</source><translation>已加入，點開查看</translation></message>
<message><source>已发送到 %s</source><translation>已發送到 %s</translation></message>
<message><source>已改为公开频道</source><translation>已改爲公開頻道</translation></message>
<message><source>已改为私有频道</source><translation>已改爲私有頻道</translation></message>
<message><source>已移出频道</source><translation>已移出頻道</translation></message>
<message><source>已退订</source><translation>已退訂</translation></message>
<message><source>已重置，旧的邀请已失效</source><translation>已重置，舊的邀請已失效</translation></message>
<message><source>把频道「%s」发给「%s」？</source><translation>把頻道「%s」發給「%s」？</translation></message>
<message><source>拿到频道名片的人都能查看和加入</source><translation>拿到頻道名片的人都能查看和加入</translation></message>
<message><source>文件没有上传好，请重新发送</source><translation>文件沒有上傳好，請重新發送</translation></message>
<message><source>新建频道</source><translation>新建頻道</translation></message>
<message><source>有新内容时不响铃、不弹通知</source><translation>有新內容時不響鈴、不彈通知</translation></message>
<message><source>查看频道</source><translation>查看頻道</translation></message>
<message><source>私有频道</source><translation>私有頻道</translation></message>
<message><source>私有频道只有博主可以邀请</source><translation>私有頻道只有博主可以邀請</translation></message>
<message><source>私有频道：只有收到你邀请的人才能查看和加入</source><translation>私有頻道：只有收到你邀請的人才能查看和加入</translation></message>
<message><source>私有：只有收到你邀请的人才能查看和加入</source><translation>私有：只有收到你邀請的人才能查看和加入</translation></message>
<message><source>移出</source><translation>移出</translation></message>
<message><source>移出频道</source><translation>移出頻道</translation></message>
<message><source>简介</source><translation>簡介</translation></message>
<message><source>简介（可不填）</source><translation>簡介（可不填）</translation></message>
<message><source>订阅者</source><translation>訂閱者</translation></message>
<message><source>订阅者 %s</source><translation>訂閱者 %s</translation></message>
<message><source>订阅者可以给内容点表情，只显示数量，不显示是谁</source><translation>訂閱者可以給內容點表情，只顯示數量，不顯示是誰</translation></message>
<message><source>让之前发出去的邀请失效</source><translation>讓之前發出去的邀請失效</translation></message>
<message><source>请填写频道名称</source><translation>請填寫頻道名稱</translation></message>
<message><source>还没有订阅者</source><translation>還沒有訂閱者</translation></message>
<message><source>这个频道不存在或已被删除</source><translation>這個頻道不存在或已被刪除</translation></message>
<message><source>这个频道已被博主删除</source><translation>這個頻道已被博主刪除</translation></message>
<message><source>这是私有频道，退订后需要博主重新邀请才能回来。</source><translation>這是私有頻道，退訂後需要博主重新邀請才能回來。</translation></message>
<message><source>这是私有频道，需要博主的邀请才能查看</source><translation>這是私有頻道，需要博主的邀請才能查看</translation></message>
<message><source>这条内容已经被删除</source><translation>這條內容已經被刪除</translation></message>
<message><source>退订</source><translation>退訂</translation></message>
<message><source>退订后不再收到这个频道的内容。</source><translation>退訂後不再收到這個頻道的內容。</translation></message>
<message><source>退订频道</source><translation>退訂頻道</translation></message>
<message><source>邀请你订阅频道</source><translation>邀請你訂閱頻道</translation></message>
<message><source>邀请已失效</source><translation>邀請已失效</translation></message>
<message><source>邀请链接</source><translation>邀請鏈接</translation></message>
<message><source>重置</source><translation>重置</translation></message>
<message><source>重置邀请链接</source><translation>重置邀請鏈接</translation></message>
<message><source>链接已复制</source><translation>鏈接已複製</translation></message>
<message><source>频道名片</source><translation>頻道名片</translation></message>
<message><source>频道名称</source><translation>頻道名稱</translation></message>
<message><source>频道头像</source><translation>頻道頭像</translation></message>
<message><source>频道已创建</source><translation>頻道已創建</translation></message>
<message><source>频道已删除</source><translation>頻道已刪除</translation></message>
<message><source>频道类型</source><translation>頻道類型</translation></message>
<message><source>频道资料</source><translation>頻道資料</translation></message>
<message><source>频道里只有你能发内容，订阅者不能回复。订阅者看不到彼此，也看不到这个频道是谁创建的。</source><translation>頻道里只有你能發內容，訂閱者不能回覆。訂閱者看不到彼此，也看不到這個頻道是誰創建的。</translation></message>
<message><source>频道链接</source><translation>頻道鏈接</translation></message>
<message><source>浏览器已阻止通知，收不到新消息提醒。</source><translation>瀏覽器已阻止通知，收不到新消息提醒。</translation></message>
<message><source>通知已关闭，收不到新消息提醒。</source><translation>通知已關閉，收不到新消息提醒。</translation></message>
<message><source>开启通知，及时收到新消息。</source><translation>開啟通知，及時收到新消息。</translation></message>
<message><source>怎么开启</source><translation>怎麼開啟</translation></message>
<message><source>系统已关闭 Mivora 的通知</source><translation>系統已關閉 Mivora 的通知</translation></message>
<message><source>系统通知还没开启</source><translation>系統通知還沒開啟</translation></message>
<message><source>点「去设置」，打开「允许通知」。</source><translation>點「去設置」，打開「允許通知」。</translation></message>
<message><source>开启后，不在 Mivora 里也能收到新消息通知。</source><translation>開啟後，不在 Mivora 裡也能收到新消息通知。</translation></message>
<message><source>复制视频</source><translation>複製視頻</translation></message>
<message><source>复制图片</source><translation>複製圖片</translation></message>
<message><source>视频已复制，可以粘贴到任何会话</source><translation>視頻已複製，可以粘貼到任何會話</translation></message>
<message><source>图片已复制，可以粘贴到任何会话</source><translation>圖片已複製，可以粘貼到任何會話</translation></message>
<message><source>这台设备还不能复制图片和视频</source><translation>這台設備還不能複製圖片和視頻</translation></message>
<message><source>复制失败</source><translation>複製失敗</translation></message>
<message><source>网页版只能复制图片</source><translation>網頁版只能複製圖片</translation></message>
<message><source>这张名片已失效</source><translation>這張名片已失效</translation></message>
<message><source>主题</source><translation>主題</translation></message>
<message><source>公司</source><translation>公司</translation></message>
<message><source>内容</source><translation>內容</translation></message>
<message><source>加密方式</source><translation>加密方式</translation></message>
<message><source>号码</source><translation>號碼</translation></message>
<message><source>图片里没有找到二维码</source><translation>圖片裡沒有找到二維碼</translation></message>
<message><source>地理位置</source><translation>地理位置</translation></message>
<message><source>复制链接</source><translation>複製鏈接</translation></message>
<message><source>姓名</source><translation>姓名</translation></message>
<message><source>对准二维码</source><translation>對準二維碼</translation></message>
<message><source>收件人</source><translation>收件人</translation></message>
<message><source>文字</source><translation>文字</translation></message>
<message><source>无密码</source><translation>無密碼</translation></message>
<message><source>是</source><translation>是</translation></message>
<message><source>用浏览器打开</source><translation>用瀏覽器打開</translation></message>
<message><source>电子邮件</source><translation>電子郵件</translation></message>
<message><source>电话</source><translation>電話</translation></message>
<message><source>电话号码</source><translation>電話號碼</translation></message>
<message><source>短信</source><translation>短信</translation></message>
<message><source>经纬度</source><translation>經緯度</translation></message>
<message><source>网址</source><translation>網址</translation></message>
<message><source>网络名称</source><translation>網絡名稱</translation></message>
<message><source>联系人</source><translation>聯繫人</translation></message>
<message><source>这不是 Mivora 的二维码，下面是它的内容。</source><translation>這不是 Mivora 的二維碼，下面是它的內容。</translation></message>
<message><source>这是外部网站，要用浏览器打开。请确认来源可靠，不要在陌生网页输入账号、密码、验证码或付款信息。</source><translation>這是外部網站，要用瀏覽器打開。請確認來源可靠，不要在陌生網頁輸入賬號、密碼、驗證碼或付款信息。</translation></message>
<message><source>隐藏网络</source><translation>隱藏網絡</translation></message>
<message><source>开启浏览器通知，网页不在前面时也能收到新消息。</source><translation>開啟瀏覽器通知，網頁不在前面時也能收到新消息。</translation></message>
<message><source>浏览器已阻止通知</source><translation>瀏覽器已阻止通知</translation></message>
<message><source>浏览器通知还没开启</source><translation>瀏覽器通知還沒開啟</translation></message>
<message><source>点地址栏左边的网站设置图标，把「通知」改成允许，再刷新页面。</source><translation>點地址欄左邊的網站設置圖標，把「通知」改成允許，再刷新頁面。</translation></message>
<message><source>开启后，网页不在前面时也能收到新消息通知。</source><translation>開啟後，網頁不在前面時也能收到新消息通知。</translation></message>
<message><source>上一个</source><translation>上一個</translation></message>
<message><source>下一个</source><translation>下一個</translation></message>
<message><source>已保存</source><translation>已保存</translation></message>
<message><source>已保存 %s 个</source><translation>已儲存 %s 個</translation></message>
<message><source>界面大小</source><translation>界面大小</translation></message>
<message><source>%s（默认）</source><translation>%s（預設）</translation></message>
<message><source>稍后</source><translation>稍後</translation></message>
<message><source>安装</source><translation>安裝</translation></message>
<message><source>新版本已下载</source><translation>新版本已下載</translation></message>
<message><source>正在下载新版本 %s%</source><translation>正在下載新版本 %s%</translation></message>
<message><source>点「安装」后 Mivora 会退出并打开安装窗口。把 Mivora 拖到「应用程序」文件夹，提示已存在时选「替换」，再打开 Mivora 即可。</source><translation>點「安裝」後 Mivora 會退出並打開安裝窗口。把 Mivora 拖到「應用程序」文件夾，提示已存在時選「替換」，再打開 Mivora 即可。</translation></message>
<message><source>对方会看不到你的画面。可以在「系统设置 → 隐私与安全性 → 相机」里打开 Mivora。</source><translation>對方會看不到你的畫面。可以在「系統設置 → 隱私與安全性 → 相機」裡打開 Mivora。</translation></message>
<message><source>位置：系统设置 → 隐私与安全性 → 麦克风，打开 Mivora。</source><translation>位置：系統設置 → 隱私與安全性 → 麥克風，打開 Mivora。</translation></message>
<message><source>录语音要用麦克风。请在系统设置里允许 Mivora 使用麦克风。</source><translation>錄語音要用麥克風。請在系統設置裡允許 Mivora 使用麥克風。</translation></message>
<message><source>松手即可发送</source><translation>鬆手即可發送</translation></message>
<message><source>电脑客户端的文字稍大一点</source><translation>電腦客戶端的文字稍大一點</translation></message>
<message><source>电脑客户端整体放大到大约 1.2 倍</source><translation>電腦客戶端整體放大到大約 1.2 倍</translation></message>
<message><source>Mac 上拖进文件、粘贴图片和视频会进入发送预览</source><translation>Mac 上拖進文件、粘貼圖片和視頻會進入發送預覽</translation></message>
<message><source>Mac 上把文件拖进对话、粘贴图片和视频，会进入发送预览</source><translation>Mac 上把文件拖進對話、粘貼圖片和視頻，會進入發送預覽</translation></message>
<message><source>电脑和电脑网页可以把文件拖进对话，松手后先预览再发送</source><translation>電腦和電腦網頁可以把文件拖進對話，鬆手後先預覽再發送</translation></message>
<message><source>复制的图片和视频可以粘贴到对话框，同样先预览</source><translation>複製的圖片和視頻可以粘貼到對話框，同樣先預覽</translation></message>
<message><source>网页上的视频不再误报打不开，点一下就能播放</source><translation>網頁上的視頻不再誤報打不開，點一下就能播放</translation></message>
<message><source>电脑上打开图片和视频先留着工具栏，画面避开上下横条</source><translation>電腦上打開圖片和視頻先留著工具欄，畫面避開上下橫條</translation></message>
<message><source>Mac 上回车直接发送，Shift 加回车换行</source><translation>Mac 上回車直接發送，Shift 加回車換行</translation></message>
<message><source>需要下载新版本</source><translation>需要下載新版本</translation></message>
<message><source>这个版本太旧，需要重新下载才能继续使用。</source><translation>這個版本太舊，需要重新下載才能繼續使用。</translation></message>
<message><source>当前版本</source><translation>當前版本</translation></message>
<message><source>最新版本</source><translation>最新版本</translation></message>
<message><source>下载新版本</source><translation>下載新版本</translation></message>
<message><source>版本 %s</source><translation>版本 %s</translation></message>
<message><source>修好了图片打不开、验证码发不出去</source><translation>修好了圖片打不開、驗證碼發不出去</translation></message>
<message><source>通信改为加密连接；新设备登录要验证码</source><translation>通信改爲加密連接；新設備登錄要驗證碼</translation></message>
<message><source>a.b 变了就必须下载新版本，c 的优化可以先不更</source><translation>a.b 變了就必須下載新版本，c 的優化可以先不更</translation></message>
<message><source>新设备登录这个账号时，要先填邮箱验证码</source><translation>新設備登錄這個賬號時，要先填郵箱驗證碼</translation></message>
<message><source>新设备需要邮箱验证码</source><translation>新設備需要郵箱驗證碼</translation></message>
<message><source>自定义 ID 可以随时改，清空后别人也能用这个 ID</source><translation>自定義 ID 可以隨時改，清空後別人也能用這個 ID</translation></message>
<message><source>新设备登录</source><translation>新設備登錄</translation></message>
<message><source>这台设备第一次登录这个账号，需要邮箱验证码。</source><translation>這台設備第一次登錄這個賬號，需要郵箱驗證碼。</translation></message>
<message><source>点 ID 可以修改。设置后别人看到的就是这个。</source><translation>點 ID 可以修改。設置後別人看到的就是這個。</translation></message>
<message><source>4 到 16 位英文或数字。清空后别人看到固定数字 ID，这个自定义 ID 其他人也可以再用。</source><translation>4 到 16 位英文或數字。清空後別人看到固定數字 ID，這個自定義 ID 其他人也可以再用。</translation></message>
<message><source>换设备登录会带上最近聊天和收藏夹</source><translation>換設備登錄會帶上最近聊天和收藏夾</translation></message>
<message><source>消息时间按你的时区显示；官方公告第一条已改到正确时间</source><translation>消息時間按你的時區顯示；官方公告第一條已改到正確時間</translation></message>
<message><source>自定义 ID 设置成功后不再误报连不上；资料页只显示一个 ID</source><translation>自定義 ID 設置成功後不再誤報連不上；資料頁只顯示一個 ID</translation></message>
<message><source>未同意的好友申请里，对方改了 ID 会跟着变</source><translation>未同意的好友申請裡，對方改了 ID 會跟著變</translation></message>
<message><source>可以设置自定义 ID，别人看到的就是这个；加号里可以扫一扫，资料页能出示和保存二维码</source><translation>可以設置自定義 ID，別人看到的就是這個；加號裡可以掃一掃，資料頁能出示和保存二維碼</translation></message>
<message><source>版本信息里可以访问官网</source><translation>版本信息裡可以訪問官網</translation></message>
<message><source>访问官网</source><translation>訪問官網</translation></message>
<message><source>自定义 ID</source><translation>自定義 ID</translation></message>
<message><source>自定义 ID 只能用 4 到 16 位英文或数字</source><translation>自定義 ID 只能用 4 到 16 位英文或數字</translation></message>
<message><source>自定义 ID 一天只能改一次</source><translation>自定義 ID 一天只能改一次</translation></message>
<message><source>该ID无法使用，请更换其他</source><translation>該ID無法使用，請更換其他</translation></message>
<message><source>未设置。设置后别人看到的就是这个 ID。</source><translation>未設置。設置後別人看到的就是這個 ID。</translation></message>
<message><source>已清除自定义 ID，别人将看到固定数字 ID</source><translation>已清除自定義 ID，別人將看到固定數字 ID</translation></message>
<message><source>自定义 ID 已更新</source><translation>自定義 ID 已更新</translation></message>
<message><source>点右侧修改。设置后别人看到的就是这个。一天只能改一次。</source><translation>點右側修改。設置後別人看到的就是這個。一天只能改一次。</translation></message>
<message><source>4 到 16 位英文或数字。这个 ID 别人用过就不能再设。一天只能改一次。清空后别人看到的是固定数字 ID。</source><translation>4 到 16 位英文或數字。這個 ID 別人用過就不能再設。一天只能改一次。清空後別人看到的是固定數字 ID。</translation></message>
<message><source>固定数字 ID</source><translation>固定數字 ID</translation></message>
<message><source>二维码</source><translation>二維碼</translation></message>
<message><source>扫一扫</source><translation>掃一掃</translation></message>
<message><source>对准 Mivora 二维码</source><translation>對準 Mivora 二維碼</translation></message>
<message><source>该二维码不能识别</source><translation>該二維碼不能識別</translation></message>
<message><source>保存到手机</source><translation>保存到圖片資料夾</translation></message>
<message><source>已保存到相册</source><translation>已保存到圖片資料夾</translation></message>
<message><source>保存没有成功</source><translation>保存沒有成功</translation></message>
<message><source>网页版请截图保存</source><translation>網頁版請截圖保存</translation></message>
<message><source>遇到异常操作时提示「服务器繁忙，请稍后操作」</source><translation>遇到異常操作時提示「服務器繁忙，請稍後操作」</translation></message>
<message><source>服务器繁忙，请稍后操作</source><translation>服務器繁忙，請稍後操作</translation></message>
<message><source>同一账号最多 5 台设备同时在线、都能收到消息，两台同类设备不再互相顶下线；第 6 台登录时，最早登录的那台退出</source><translation>同一賬號最多 5 台設備同時在線、都能收到消息，兩台同類設備不再互相頂下線；第 6 台登錄時，最早登錄的那台退出</translation></message>
<message><source>折叠外屏右侧改成 Safari 式：顶部返回，底部一键朋友圈、最近会话和切换账号，所有页面都不再伸进状态栏</source><translation>摺疊外屏右側改成 Safari 式：頂部返回，底部一鍵朋友圈、最近會話和切換賬號，所有頁面都不再伸進狀態欄</translation></message>
<message><source>手机横屏时，内容避开刘海和灵动岛</source><translation>手機橫屏時，內容避開劉海和靈動島</translation></message>
<message><source>版本信息里可以打开隐私政策、用户协议和技术支持</source><translation>版本信息裡可以打開隱私政策、用戶協議和技術支持</translation></message>
<message><source>返回</source><translation>返回</translation></message>
<message><source>最近会话</source><translation>最近會話</translation></message>
<message><source>全部聊天</source><translation>全部聊天</translation></message>
<message><source>还没有会话</source><translation>還沒有會話</translation></message>
<message><source>隐私政策</source><translation>隱私政策</translation></message>
<message><source>技术支持</source><translation>技術支持</translation></message>
<message><source>没有其他设备登录这个账号。最多 %s 台设备可以同时在线，消息都会收到。</source><translation>沒有其他設備登錄這個賬號。最多 %s 台設備可以同時在線，消息都會收到。</translation></message>
<message><source>同一账号最多同时登录 %s 台设备。第 %s 台登录时，最早登录的那台会退出。</source><translation>同一賬號最多同時登錄 %s 台設備。第 %s 台登錄時，最早登錄的那台會退出。</translation></message>
<message><source>这个账号最多同时登录 %s 台设备。有新设备登录，这台最早登录的设备已退出。</source><translation>這個賬號最多同時登錄 %s 台設備。有新設備登錄，這台最早登錄的設備已退出。</translation></message>
<message><source>折叠外屏像 Safari 一样，右侧一列放返回和加号，搜索和消息时间不再被挡住</source><translation>摺疊外屏像 Safari 一樣，右側一列放返回和加號，搜索和消息時間不再被擋住</translation></message>
<message><source>打开 iPhone Duo 和安卓折叠屏时，聊天列表和对话分在折缝两边，按钮不会压在折缝上</source><translation>打開 iPhone Duo 和安卓摺疊屏時，聊天列表和對話分在折縫兩邊，按鈕不會壓在折縫上</translation></message>
<message><source>合上后还在刚才的对话里，不会突然跳回列表</source><translation>合上後還在剛纔的對話裡，不會突然跳回列表</translation></message>
<message><source>连接中…</source><translation>連接中…</translation></message>
<message><source>收取中…</source><translation>收取中…</translation></message>
<message><source>点按重新连接</source><translation>點按重新連接</translation></message>
<message><source>掉线后自动重新连接：回到 App、网络恢复、切换 Wi-Fi 和流量时马上重连</source><translation>掉線後自動重新連接：回到 App、網絡恢復、切換 Wi-Fi 和流量時馬上重連</translation></message>
<message><source>连接中、收取消息时会转圈；一直连不上时显示「网络异常」，点一下立刻重试</source><translation>連接中、收取消息時會轉圈；一直連不上時顯示「網絡異常」，點一下立刻重試</translation></message>
<message><source>聊天页标题下方也会显示连接状态</source><translation>聊天頁標題下方也會顯示連接狀態</translation></message>
<message><source>键盘</source><translation>鍵盤</translation></message>
<message><source>表情</source><translation>表情</translation></message>
<message><source>[朋友圈] %s：%s</source><translation>[朋友圈] %s：%s</translation></message>
<message><source>查看 TA 的朋友圈</source><translation>查看 TA 的朋友圈</translation></message>
<message><source>调整封面</source><translation>調整封面</translation></message>
<message><source>使用</source><translation>使用</translation></message>
<message><source>拖动、双指缩放调整位置。上面就是朋友们看到的样子。</source><translation>拖動、雙指縮放調整位置。上面就是朋友們看到的樣子。</translation></message>
<message><source>评论和发朋友圈都可以加表情</source><translation>評論和發朋友圈都可以加表情</translation></message>
<message><source>换封面可以拖动、缩放，先看效果再用</source><translation>換封面可以拖動、縮放，先看效果再用</translation></message>
<message><source>点朋友圈的文字或空白处，进入这一条的详情；自己的朋友圈可以在菜单里删除</source><translation>點朋友圈的文字或空白處，進入這一條的詳情；自己的朋友圈可以在菜單裡刪除</translation></message>
<message><source>转发到聊天的朋友圈显示成卡片，点卡片可以看作者的朋友圈</source><translation>轉發到聊天的朋友圈顯示成卡片，點卡片可以看作者的朋友圈</translation></message>
<message><source>「好友」页顺序调整为：官方公告、收藏夹、朋友圈、新的朋友、群聊</source><translation>「好友」頁順序調整爲：官方公告、收藏夾、朋友圈、新的朋友、羣聊</translation></message>
<message><source>修复第二次发朋友圈时预览图片闪出上一条的图片</source><translation>修復第二次發朋友圈時預覽圖片閃出上一條的圖片</translation></message>
<message><source>内容不符合要求</source><translation>內容不符合要求</translation></message>
<message><source>这条朋友圈已经看不到了</source><translation>這條朋友圈已經看不到了</translation></message>
<message><source>只有好友才能点赞和评论</source><translation>只有好友才能點贊和評論</translation></message>
<message><source>操作太频繁，请稍后再试</source><translation>操作太頻繁，請稍後再試</translation></message>
<message><source>来自朋友圈</source><translation>來自朋友圈</translation></message>
<message><source>朋友圈</source><translation>朋友圈</translation></message>
<message><source>不让他（她）看我的朋友圈</source><translation>不讓他（她）看我的朋友圈</translation></message>
<message><source>不看他（她）的朋友圈</source><translation>不看他（她）的朋友圈</translation></message>
<message><source>他（她）看不到你的朋友圈了</source><translation>他（她）看不到你的朋友圈了</translation></message>
<message><source>他（她）可以看你的朋友圈了</source><translation>他（她）可以看你的朋友圈了</translation></message>
<message><source>不再看他（她）的朋友圈</source><translation>不再看他（她）的朋友圈</translation></message>
<message><source>会看到他（她）的朋友圈</source><translation>會看到他（她）的朋友圈</translation></message>
<message><source>朋友圈权限</source><translation>朋友圈權限</translation></message>
<message><source>朋友圈暂时打不开，请稍后再试</source><translation>朋友圈暫時打不開，請稍後再試</translation></message>
<message><source>私密</source><translation>私密</translation></message>
<message><source>部分可见</source><translation>部分可見</translation></message>
<message><source>不给谁看</source><translation>不給誰看</translation></message>
<message><source>公开</source><translation>公開</translation></message>
<message><source>从相册选择</source><translation>選擇圖片</translation></message>
<message><source>拍视频</source><translation>拍視頻</translation></message>
<message><source>图片和视频不能一起发，视频一次只能发一个</source><translation>圖片和視頻不能一起發，視頻一次只能發一個</translation></message>
<message><source>最多 %s 张图片</source><translation>最多 %s 張圖片</translation></message>
<message><source>网页上暂时不能发视频朋友圈，请在手机上发</source><translation>網頁上暫時不能發視頻朋友圈，請在手機上發</translation></message>
<message><source>这个视频打不开</source><translation>這個視頻打不開</translation></message>
<message><source>视频不能超过 %s 秒</source><translation>視頻不能超過 %s 秒</translation></message>
<message><source>视频不能超过 %s 秒，先剪一下</source><translation>視頻不能超過 %s 秒，先剪一下</translation></message>
<message><source>不发了？</source><translation>不發了？</translation></message>
<message><source>写好的内容不会保留。</source><translation>寫好的內容不會保留。</translation></message>
<message><source>不发了</source><translation>不發了</translation></message>
<message><source>私密的朋友圈不能提醒别人看</source><translation>私密的朋友圈不能提醒別人看</translation></message>
<message><source>提醒谁看</source><translation>提醒誰看</translation></message>
<message><source>先选择可以看的朋友</source><translation>先選擇可以看的朋友</translation></message>
<message><source>发朋友圈</source><translation>發朋友圈</translation></message>
<message><source>发表</source><translation>發表</translation></message>
<message><source>这一刻的想法…</source><translation>這一刻的想法…</translation></message>
<message><source>谁可以看</source><translation>誰可以看</translation></message>
<message><source>选择可以看的朋友</source><translation>選擇可以看的朋友</translation></message>
<message><source>选择不给谁看</source><translation>選擇不給誰看</translation></message>
<message><source>从标签选择</source><translation>從標籤選擇</translation></message>
<message><source>从好友里选择</source><translation>從好友裡選擇</translation></message>
<message><source>管理标签</source><translation>管理標籤</translation></message>
<message><source>所有朋友可见</source><translation>所有朋友可見</translation></message>
<message><source>选中的朋友可见</source><translation>選中的朋友可見</translation></message>
<message><source>选中的朋友不可见</source><translation>選中的朋友不可見</translation></message>
<message><source>非朋友只能看到你公开的最近十条朋友圈，可以在「朋友圈设置」里关掉。</source><translation>非朋友只能看到你公開的最近十條朋友圈，可以在「朋友圈設置」裡關掉。</translation></message>
<message><source>最多选 %s 人</source><translation>最多選 %s 人</translation></message>
<message><source>完成(%s)</source><translation>完成(%s)</translation></message>
<message><source>还没有好友</source><translation>還沒有好友</translation></message>
<message><source>发送失败，点一下重试</source><translation>發送失敗，點一下重試</translation></message>
<message><source>刚刚</source><translation>剛剛</translation></message>
<message><source>%s 分钟前</source><translation>%s 分鐘前</translation></message>
<message><source>%s 小时前</source><translation>%s 小時前</translation></message>
<message><source>%s 天前</source><translation>%s 天前</translation></message>
<message><source>最近三天</source><translation>最近三天</translation></message>
<message><source>最近一个月</source><translation>最近一個月</translation></message>
<message><source>最近半年</source><translation>最近半年</translation></message>
<message><source>全部</source><translation>全部</translation></message>
<message><source>朋友圈设置</source><translation>朋友圈設置</translation></message>
<message><source>重试</source><translation>重試</translation></message>
<message><source>评论</source><translation>評論</translation></message>
<message><source>没有更多了</source><translation>沒有更多了</translation></message>
<message><source>发朋友圈（长按只发文字）</source><translation>發朋友圈（長按只發文字）</translation></message>
<message><source>消息</source><translation>消息</translation></message>
<message><source>1 条新消息</source><translation>1 條新消息</translation></message>
<message><source>%s 回复 %s：</source><translation>%s 回覆 %s：</translation></message>
<message><source>%s 条新消息</source><translation>%s 條新消息</translation></message>
<message><source>朋友们发的朋友圈会出现在这里。点右上角的相机发第一条，长按相机可以只发文字。</source><translation>朋友們發的朋友圈會出現在這裡。點右上角的相機發第一條，長按相機可以只發文字。</translation></message>
<message><source>非朋友最多显示最近十条朋友圈</source><translation>非朋友最多顯示最近十條朋友圈</translation></message>
<message><source>朋友仅展示%s的朋友圈</source><translation>朋友僅展示%s的朋友圈</translation></message>
<message><source>我的朋友圈</source><translation>我的朋友圈</translation></message>
<message><source>还没有发过朋友圈。点右上角的相机发第一条。</source><translation>還沒有發過朋友圈。點右上角的相機發第一條。</translation></message>
<message><source>没有可以看的朋友圈</source><translation>沒有可以看的朋友圈</translation></message>
<message><source>这条朋友圈已经删除</source><translation>這條朋友圈已經刪除</translation></message>
<message><source>详情</source><translation>詳情</translation></message>
<message><source>写评论…</source><translation>寫評論…</translation></message>
<message><source>回复了你：%s</source><translation>回覆了你：%s</translation></message>
<message><source>提到了你</source><translation>提到了你</translation></message>
<message><source>朋友给你点赞、评论或提到你，会出现在这里</source><translation>朋友給你點贊、評論或提到你，會出現在這裡</translation></message>
<message><source>已删除</source><translation>已刪除</translation></message>
<message><source>允许朋友查看朋友圈的范围</source><translation>允許朋友查看朋友圈的範圍</translation></message>
<message><source>对所有人生效，你自己始终能看到全部。</source><translation>對所有人生效，你自己始終能看到全部。</translation></message>
<message><source>不让他（她）看</source><translation>不讓他（她）看</translation></message>
<message><source>这些朋友看不到你的朋友圈</source><translation>這些朋友看不到你的朋友圈</translation></message>
<message><source>不看他（她）</source><translation>不看他（她）</translation></message>
<message><source>他们的朋友圈不会出现在你的朋友圈里</source><translation>他們的朋友圈不會出現在你的朋友圈裡</translation></message>
<message><source>允许陌生人查看十条朋友圈</source><translation>允許陌生人查看十條朋友圈</translation></message>
<message><source>不是朋友的人，只能看到你公开的最近十条</source><translation>不是朋友的人，只能看到你公開的最近十條</translation></message>
<message><source>标签</source><translation>標籤</translation></message>
<message><source>发朋友圈时，可以按标签选择谁能看</source><translation>發朋友圈時，可以按標籤選擇誰能看</translation></message>
<message><source>还没有人。点右上角「添加」，选中的朋友就看不到你的朋友圈。</source><translation>還沒有人。點右上角「添加」，選中的朋友就看不到你的朋友圈。</translation></message>
<message><source>还没有人。点右上角「添加」，选中朋友的朋友圈不会出现在你的朋友圈里。</source><translation>還沒有人。點右上角「添加」，選中朋友的朋友圈不會出現在你的朋友圈裡。</translation></message>
<message><source>还没有标签。点右上角「新建」，把朋友分组，发朋友圈时可以按标签选择谁能看。</source><translation>還沒有標籤。點右上角「新建」，把朋友分組，發朋友圈時可以按標籤選擇誰能看。</translation></message>
<message><source>选择成员</source><translation>選擇成員</translation></message>
<message><source>先给标签起个名字</source><translation>先給標籤起個名字</translation></message>
<message><source>删除标签「%s」？</source><translation>刪除標籤「%s」？</translation></message>
<message><source>只删除标签，不会影响好友关系。</source><translation>只刪除標籤，不會影響好友關係。</translation></message>
<message><source>新建标签</source><translation>新建標籤</translation></message>
<message><source>编辑标签</source><translation>編輯標籤</translation></message>
<message><source>标签名字</source><translation>標籤名字</translation></message>
<message><source>成员（%s）</source><translation>成員（%s）</translation></message>
<message><source>添加成员</source><translation>添加成員</translation></message>
<message><source>删除标签</source><translation>刪除標籤</translation></message>
<message><source>%s 的朋友圈</source><translation>%s 的朋友圈</translation></message>
<message><source>收起</source><translation>收起</translation></message>
<message><source>全文</source><translation>全文</translation></message>
<message><source>回复 %s</source><translation>回覆 %s</translation></message>
<message><source>删除这条朋友圈？</source><translation>刪除這條朋友圈？</translation></message>
<message><source>删除后，朋友们也看不到这条朋友圈了。</source><translation>刪除後，朋友們也看不到這條朋友圈了。</translation></message>
<message><source>举报这条朋友圈</source><translation>舉報這條朋友圈</translation></message>
<message><source>举报这条评论</source><translation>舉報這條評論</translation></message>
<message><source>取消赞</source><translation>取消贊</translation></message>
<message><source>赞</source><translation>贊</translation></message>
<message><source>转发给朋友</source><translation>轉發給朋友</translation></message>
<message><source>复制文字</source><translation>複製文字</translation></message>
<message><source>提醒了：%s</source><translation>提醒了：%s</translation></message>
<message><source>这条朋友圈还没有发出去，删除后不能恢复。</source><translation>這條朋友圈還沒有發出去，刪除後不能恢復。</translation></message>
<message><source>发送中…</source><translation>發送中…</translation></message>
<message><source>更换封面</source><translation>更換封面</translation></message>
<message><source>轻触设置相册封面</source><translation>輕觸設置相冊封面</translation></message>
<message><source>不让他看、不看他、可以看的范围、陌生人</source><translation>不讓他看、不看他、可以看的範圍、陌生人</translation></message>
<message><source>最长 %s 秒</source><translation>最長 %s 秒</translation></message>
<message><source>最长 1 秒</source><translation>最長 1 秒</translation></message>
<message><source>新增朋友圈：在「好友」页顶部，可以发图片、30 秒内的视频和文字，点赞和评论</source><translation>新增朋友圈：在「好友」頁頂部，可以發圖片、30 秒內的視頻和文字，點贊和評論</translation></message>
<message><source>朋友圈可以设置谁可以看、提醒谁看、不让他看、不看他、可以看的范围，以及陌生人能否看十条</source><translation>朋友圈可以設置誰可以看、提醒誰看、不讓他看、不看他、可以看的範圍，以及陌生人能否看十條</translation></message>
<message><source>朋友的资料页可以看到他的朋友圈</source><translation>朋友的資料頁可以看到他的朋友圈</translation></message>
<message><source>有新版本时，分页栏上方和登录页会出现「更新 Mivora」按钮</source><translation>有新版本時，分頁欄上方和登錄頁會出現「更新 Mivora」按鈕</translation></message>
<message><source>官方永久禁言的成员，只有群主能解除</source><translation>官方永久禁言的成員，只有羣主能解除</translation></message>
<message><source>修复群主和管理员踢不掉群成员</source><translation>修復羣主和管理員踢不掉羣成員</translation></message>
<message><source>更新 Mivora</source><translation>更新 Mivora</translation></message>
<message><source>版本过旧，请更新 Mivora</source><translation>版本過舊，請更新 Mivora</translation></message>
<message><source>网页版打开就是最新版</source><translation>網頁版打開就是最新版</translation></message>
<message><source>有新版本</source><translation>有新版本</translation></message>
<message><source>最新版本是 %s，现在去更新吗？</source><translation>最新版本是 %s，現在去更新嗎？</translation></message>
<message><source>去更新</source><translation>去更新</translation></message>
<message><source>最新版本：%s</source><translation>最新版本：%s</translation></message>
<message><source>全员禁言后只有群主能说话；被禁言时不能回复、不能加表情</source><translation>全員禁言後只有羣主能說話；被禁言時不能回覆、不能加表情</translation></message>
<message><source>只有群主能设置全员禁言和「成员能看到什么」</source><translation>只有羣主能設置全員禁言和「成員能看到什麼」</translation></message>
<message><source>最近列表里发送中、发送失败的消息显示转圈或感叹号</source><translation>最近列表裡發送中、發送失敗的消息顯示轉圈或感嘆號</translation></message>
<message><source>被移出群后，这个群会从列表里消失</source><translation>被移出羣后，這個羣會從列表裡消失</translation></message>
<message><source>已注销的账号显示灰色头像，不能查看资料、通话、回复和加表情</source><translation>已註銷的賬號顯示灰色頭像，不能查看資料、通話、回覆和加表情</translation></message>
<message><source>密码被后台修改后会退出登录</source><translation>密碼被後台修改後會退出登錄</translation></message>
<message><source>邮箱、密码、验证码、昵称限制输入长度</source><translation>郵箱、密碼、驗證碼、暱稱限制輸入長度</translation></message>
<message><source>修复打开图片时偶尔先闪黑</source><translation>修復打開圖片時偶爾先閃黑</translation></message>
<message><source>系统错误，请联系客服</source><translation>系統錯誤，請聯繫客服</translation></message>
<message><source>系统错误</source><translation>系統錯誤</translation></message>
<message><source>系统错误，请联系客服：%s</source><translation>系統錯誤，請聯繫客服：%s</translation></message>
<message><source>这个账号的密码已被修改，请用新密码重新登录。</source><translation>這個賬號的密碼已被修改，請用新密碼重新登錄。</translation></message>
<message><source>账号「%s」的密码已被修改，已从这台设备移除</source><translation>帳號「%s」的密碼已被修改，已從這台裝置移除</translation></message>
<message><source>密码需要 %s 到 %s 位</source><translation>密碼需要 %s 到 %s 位</translation></message>
<message><source>语音和视频通话时屏幕保持常亮</source><translation>語音和視頻通話時屏幕保持常亮</translation></message>
<message><source>提前请求麦克风和相机权限，锁屏接听也有声音和画面</source><translation>提前請求麥克風和相機權限，鎖屏接聽也有聲音和畫面</translation></message>
<message><source>没有麦克风或相机权限时，通话界面会说明原因，可以直接去设置</source><translation>沒有麥克風或相機權限時，通話界面會說明原因，可以直接去設置</translation></message>
<message><source>允许 Mivora 使用麦克风</source><translation>允許 Mivora 使用麥克風</translation></message>
<message><source>点这里打开 Mivora 并允许使用麦克风和相机，对方才能听到你、看到你。</source><translation>點這裡打開 Mivora 並允許使用麥克風和相機，對方纔能聽到你、看到你。</translation></message>
<message><source>点这里打开 Mivora 并允许使用麦克风，对方才能听到你的声音。</source><translation>點這裡打開 Mivora 並允許使用麥克風，對方纔能聽到你的聲音。</translation></message>
<message><source>对方没有开启麦克风权限</source><translation>對方沒有開啟麥克風權限</translation></message>
<message><source>对方没有开启相机权限</source><translation>對方沒有開啟相機權限</translation></message>
<message><source>麦克风和相机权限未开启，对方听不到你、也看不到你</source><translation>麥克風和相機權限未開啟，對方聽不到你、也看不到你</translation></message>
<message><source>麦克风权限未开启，对方听不到你的声音</source><translation>麥克風權限未開啟，對方聽不到你的聲音</translation></message>
<message><source>相机权限未开启，对方看不到你的画面</source><translation>相機權限未開啟，對方看不到你的畫面</translation></message>
<message><source>需要麦克风权限</source><translation>需要麥克風權限</translation></message>
<message><source>通话要用麦克风，对方才能听到你。请在系统设置里允许 Mivora 使用麦克风。</source><translation>通話要用麥克風，對方纔能聽到你。請在系統設置裡允許 Mivora 使用麥克風。</translation></message>
<message><source>相机权限未开启</source><translation>相機權限未開啟</translation></message>
<message><source>对方会看不到你的画面。可以在系统设置里允许 Mivora 使用相机。</source><translation>對方會看不到你的畫面。可以在系統設置裡允許 Mivora 使用相機。</translation></message>
<message><source>继续视频通话</source><translation>繼續視頻通話</translation></message>
<message><source>开启通话权限</source><translation>開啟通話權限</translation></message>
<message><source>语音和视频通话要用麦克风和相机。现在开启，来电时在锁屏上接听也会有声音和画面。</source><translation>語音和視頻通話要用麥克風和相機。現在開啟，來電時在鎖屏上接聽也會有聲音和畫面。</translation></message>
<message><source>以后再说</source><translation>以後再說</translation></message>
<message><source>开启</source><translation>開啟</translation></message>
<message><source>修复其他账号没有新消息也显示未读气泡</source><translation>修復其他賬號沒有新消息也顯示未讀氣泡</translation></message>
<message><source>账号被限制时及时提示，封号或注销会立即退出登录</source><translation>賬號被限制時及時提示，封號或註銷會立即退出登錄</translation></message>
<message><source>已注销的账号显示为「该账号已注销」，不能再发消息或加好友</source><translation>已註銷的賬號顯示爲「該賬號已註銷」，不能再發消息或加好友</translation></message>
<message><source>群消息长按可以举报</source><translation>羣消息長按可以舉報</translation></message>
<message><source>默认提示音改为 Ceres</source><translation>默認提示音改爲 Ceres</translation></message>
<message><source>公告图片打开更顺滑，不再先放大再缩小</source><translation>公告圖片打開更順滑，不再先放大再縮小</translation></message>
<message><source>修复部分消息气泡下方出现大片空白</source><translation>修復部分消息氣泡下方出現大片空白</translation></message>
<message><source>一对一删除聊天记录简化为删除全部</source><translation>一對一刪除聊天記錄簡化爲刪除全部</translation></message>
<message><source>用户协议排版显示，版本信息里可以查看</source><translation>用戶協議排版顯示，版本信息裡可以查看</translation></message>
<message><source>视频加载时的转圈改为正常大小</source><translation>視頻加載時的轉圈改爲正常大小</translation></message>
<message><source>个性签名最多 100 个字</source><translation>個性簽名最多 100 個字</translation></message>
<message><source>账号异常，暂时不能发消息。如有疑问，请联系官方客服邮箱（在「设置 &gt; 版本信息」里）。</source><translation>賬號異常，暫時不能發消息。如有疑問，請聯繫官方客服郵箱（在「設置 &gt; 版本信息」裡）。</translation></message>
<message><source>账号异常，请联系官方客服邮箱（在「设置 &gt; 版本信息」里）。</source><translation>賬號異常，請聯繫官方客服郵箱（在「設置 &gt; 版本信息」裡）。</translation></message>
<message><source>该账号已注销，不能再给他发消息</source><translation>該賬號已註銷，不能再給他發消息</translation></message>
<message><source>系统限制，请联系官方客服邮箱（在「设置 &gt; 版本信息」里）。</source><translation>系統限制，請聯繫官方客服郵箱（在「設置 &gt; 版本信息」裡）。</translation></message>
<message><source>这个群已被暂时封禁，暂时不能发言</source><translation>這個羣已被暫時封禁，暫時不能發言</translation></message>
<message><source>如有疑问，请联系官方客服：%s</source><translation>如有疑問，請聯繫官方客服：%s</translation></message>
<message><source>账号已注销</source><translation>賬號已註銷</translation></message>
<message><source>这个账号已被注销，不能再登录。</source><translation>這個賬號已被註銷，不能再登錄。</translation></message>
<message><source>账号异常</source><translation>賬號異常</translation></message>
<message><source>这个账号已被限制登录。</source><translation>這個賬號已被限制登錄。</translation></message>
<message><source>账号异常，暂时不能发消息。</source><translation>賬號異常，暫時不能發消息。</translation></message>
<message><source>账号异常，%s 前不能发消息。</source><translation>帳號異常，%s 前不能發訊息。</translation></message>
<message><source>该账号已注销</source><translation>該賬號已註銷</translation></message>
<message><source>这个邮箱已被限制使用。</source><translation>這個郵箱已被限制使用。</translation></message>
<message><source>不能注册</source><translation>不能註冊</translation></message>
<message><source>账号「%s」已注销，已从这台设备移除</source><translation>帳號「%s」已註銷，已從這台裝置移除</translation></message>
<message><source>账号「%s」异常，已从这台设备移除</source><translation>帳號「%s」異常，已從這台裝置移除</translation></message>
<message><source>用户协议与隐私</source><translation>用戶協議與隱私</translation></message>
<message><source>举报</source><translation>舉報</translation></message>
<message><source>举报这条消息</source><translation>舉報這條消息</translation></message>
<message><source>垃圾广告</source><translation>垃圾廣告</translation></message>
<message><source>色情低俗</source><translation>色情低俗</translation></message>
<message><source>诈骗</source><translation>詐騙</translation></message>
<message><source>辱骂骚扰</source><translation>辱罵騷擾</translation></message>
<message><source>其他</source><translation>其他</translation></message>
<message><source>写下举报原因（选填）</source><translation>寫下舉報原因（選填）</translation></message>
<message><source>提交</source><translation>提交</translation></message>
<message><source>已提交举报，我们会尽快处理</source><translation>已提交舉報，我們會盡快處理</translation></message>
<message><source>暂时连不上</source><translation>暫時連不上</translation></message>
<message><source>提示音</source><translation>提示音</translation></message>
<message><source>新消息播放提示音。会话免打扰时不会响。</source><translation>新消息播放提示音。會話免打擾時不會響。</translation></message>
<message><source>会话里的日期按系统语言显示</source><translation>會話裡的日期按系統語言顯示</translation></message>
<message><source>正在聊天时收到新消息也会响提示音</source><translation>正在聊天時收到新消息也會響提示音</translation></message>
<message><source>全新提示音和来电铃声，默认 Iapetus 和 Atria</source><translation>全新提示音和來電鈴聲，默認 Iapetus 和 Atria</translation></message>
<message><source>今天</source><translation>今天</translation></message>
<message><source>昨天</source><translation>昨天</translation></message>
<message><source>修复点另一个账号的通知时，用当前账号打开了对话</source><translation>修復點另一個賬號的通知時，用當前賬號打開了對話</translation></message>
<message><source>没有头像的人，通知里显示他的字母头像</source><translation>沒有頭像的人，通知裡顯示他的字母頭像</translation></message>
<message><source>点空白处收起键盘</source><translation>點空白處收起鍵盤</translation></message>
<message><source>提示音、国家/地区等名称按系统语言显示</source><translation>提示音、國家/地區等名稱按系統語言顯示</translation></message>
<message><source>这台手机 1 分钟只能获取一次验证码，换邮箱也一样</source><translation>這台手機 1 分鐘只能獲取一次驗證碼，換郵箱也一樣</translation></message>
<message><source>取消免打扰</source><translation>取消免打擾</translation></message>
<message><source>中国</source><translation>中國</translation></message>
<message><source>中国香港</source><translation>中國香港</translation></message>
<message><source>中国台湾</source><translation>中國台灣</translation></message>
<message><source>中国澳门</source><translation>中國澳門</translation></message>
<message><source>日本</source><translation>日本</translation></message>
<message><source>韩国</source><translation>韓國</translation></message>
<message><source>美国</source><translation>美國</translation></message>
<message><source>英国</source><translation>英國</translation></message>
<message><source>新加坡</source><translation>新加坡</translation></message>
<message><source>澳大利亚</source><translation>澳大利亞</translation></message>
<message><source>加拿大</source><translation>加拿大</translation></message>
<message><source>德国</source><translation>德國</translation></message>
<message><source>法国</source><translation>法國</translation></message>
<message><source>泰国</source><translation>泰國</translation></message>
<message><source>越南</source><translation>越南</translation></message>
<message><source>马来西亚</source><translation>馬來西亞</translation></message>
<message><source>印度尼西亚</source><translation>印度尼西亞</translation></message>
<message><source>菲律宾</source><translation>菲律賓</translation></message>
<message><source>印度</source><translation>印度</translation></message>
<message><source>俄罗斯</source><translation>俄羅斯</translation></message>
<message><source>默认</source><translation>默認</translation></message>
<message><source>水滴</source><translation>水滴</translation></message>
<message><source>清脆</source><translation>清脆</translation></message>
<message><source>iPhone SE (第 3 代)</source><translation>iPhone SE (第 3 代)</translation></message>
<message><source>多账号同时推送，点通知直接打开对应账号的聊天</source><translation>多賬號同時推送，點通知直接打開對應賬號的聊天</translation></message>
<message><source>一台设备读过的消息，其他设备的通知和角标同步清除</source><translation>一台設備讀過的消息，其他設備的通知和角標同步清除</translation></message>
<message><source>切换账号重新设计，显示每个账号的未读数</source><translation>切換賬號重新設計，顯示每個賬號的未讀數</translation></message>
<message><source>修复启动瞬间闪现旧图标</source><translation>修復啓動瞬間閃現舊圖標</translation></message>
<message><source>官方邮件 icon 改为链接显示，不再带附件</source><translation>官方郵件 icon 改爲鏈接顯示，不再帶附件</translation></message>
<message><source>联系客服邮件主题自动填写昵称和 ID</source><translation>聯繫客服郵件主題自動填寫暱稱和 ID</translation></message>
<message><source>官方邮件统一蓝色样式和 app icon，不再带用户头像</source><translation>官方郵件統一藍色樣式和 app icon，不再帶用戶頭像</translation></message>
<message><source>群聊返回直接停在群列表，不再闪回好友页</source><translation>羣聊返回直接停在羣列表，不再閃回好友頁</translation></message>
<message><source>修复验证码不倒计时、提示无法完成</source><translation>修復驗證碼不倒計時、提示無法完成</translation></message>
<message><source>验证码邮件按账号语言发送，带 app icon 和你的头像</source><translation>驗證碼郵件按賬號語言發送，帶 app icon 和你的頭像</translation></message>
<message><source>欢迎使用 Mivora。官方公告会出现在这里。</source><translation>歡迎使用 Mivora。官方公告會出現在這裡。</translation></message>
<message><source>官方公告</source><translation>官方公告</translation></message>
<message><source>通话中</source><translation>通話中</translation></message>
<message><source>视频呼叫</source><translation>視頻呼叫</translation></message>
<message><source>语音呼叫</source><translation>語音呼叫</translation></message>
<message><source>%s 对方响铃中</source><translation>%s 對方響鈴中</translation></message>
<message><source>%s 中…</source><translation>%s 中…</translation></message>
<message><source>邀请你视频通话</source><translation>邀請你視頻通話</translation></message>
<message><source>邀请你语音通话</source><translation>邀請你語音通話</translation></message>
<message><source>正在接通视频…</source><translation>正在接通視頻…</translation></message>
<message><source>正在接通语音…</source><translation>正在接通語音…</translation></message>
<message><source>视频通话中</source><translation>視頻通話中</translation></message>
<message><source>语音通话中</source><translation>語音通話中</translation></message>
<message><source>拒绝</source><translation>拒絕</translation></message>
<message><source>接听</source><translation>接聽</translation></message>
<message><source>取消</source><translation>取消</translation></message>
<message><source>静音</source><translation>靜音</translation></message>
<message><source>已静音</source><translation>已靜音</translation></message>
<message><source>扩音</source><translation>擴音</translation></message>
<message><source>听筒</source><translation>聽筒</translation></message>
<message><source>关镜头</source><translation>關鏡頭</translation></message>
<message><source>开镜头</source><translation>開鏡頭</translation></message>
<message><source>翻转</source><translation>翻轉</translation></message>
<message><source>挂断</source><translation>掛斷</translation></message>
<message><source>对方关闭了麦克风</source><translation>對方關閉了麥克風</translation></message>
<message><source>视频</source><translation>視頻</translation></message>
<message><source>语音</source><translation>語音</translation></message>
<message><source>%s通话中</source><translation>%s通話中</translation></message>
<message><source>%s来电</source><translation>%s來電</translation></message>
<message><source>%s呼叫中</source><translation>%s呼叫中</translation></message>
<message><source>开屏仅显示新圆角 icon，去掉旧图叠层</source><translation>開屏僅顯示新圓角 icon，去掉舊圖疊層</translation></message>
<message><source>登录/注册强制用户协议弹窗</source><translation>登錄/註冊強制用戶協議彈窗</translation></message>
<message><source>公告/收藏夹左滑去掉置顶；群聊返回停在群列表</source><translation>公告/收藏夾左滑去掉置頂；羣聊返回停在羣列表</translation></message>
<message><source>系统胶囊按当前语言重绘（用户发言/昵称/群名不译）</source><translation>系統膠囊按當前語言重繪（用戶發言/暱稱/羣名不譯）</translation></message>
<message><source>验证码倒计时按时间戳；邮件语言与蓝色 icon 样式</source><translation>驗證碼倒計時按時間戳；郵件語言與藍色 icon 樣式</translation></message>
<message><source>客服邮件主题自动带上 ID 和昵称</source><translation>客服郵件主題自動帶上 ID 和暱稱</translation></message>
<message><source>官方公告：免打扰切换、可移除、官方五角星</source><translation>官方公告：免打擾切換、可移除、官方五角星</translation></message>
<message><source>验证码邮件蓝色风格与 app icon</source><translation>驗證碼郵件藍色風格與 app icon</translation></message>
<message><source>通话记录对勾；胶囊提示随语言切换</source><translation>通話記錄對勾；膠囊提示隨語言切換</translation></message>
<message><source>公告多语言发布；开屏与验证码倒计时修正</source><translation>公告多語言發佈；開屏與驗證碼倒計時修正</translation></message>
<message><source>四语界面与登录页优化</source><translation>四語界面與登錄頁優化</translation></message>
<message><source>版本检查按数字比较</source><translation>版本檢查按數字比較</translation></message>
<message><source>后台退桌面时当前会话仍推送系统通知</source><translation>後台退桌面時當前會話仍推送系統通知</translation></message>
<message><source>暂时没有检测到新版本</source><translation>暫時沒有檢測到新版本</translation></message>
<message><source>已经是最新版了</source><translation>已經是最新版了</translation></message>
<message><source>已经落后了</source><translation>已經落後了</translation></message>
<message><source>有新版本可用，请到应用商店下载。</source><translation>有新版本可用，請到應用商店下載。</translation></message>
<message><source>前往商店</source><translation>前往商店</translation></message>
<message><source>没连上，过一会再试</source><translation>沒連上，過一會再試</translation></message>
<message><source>版本信息</source><translation>版本信息</translation></message>
<message><source>官方客服</source><translation>官方客服</translation></message>
<message><source>正在检查</source><translation>正在檢查</translation></message>
<message><source>检查更新</source><translation>檢查更新</translation></message>
<message><source>更新日志</source><translation>更新日誌</translation></message>
<message><source>需要相册权限</source><translation>需要相冊權限</translation></message>
<message><source>发送图片和视频时，要先允许访问相册。</source><translation>發送圖片和視頻時，要先允許訪問相冊。</translation></message>
<message><source>去设置</source><translation>去設置</translation></message>
<message><source>一次最多 %s 个</source><translation>一次最多 %s 個</translation></message>
<message><source>最近</source><translation>最近</translation></message>
<message><source>已选 %s</source><translation>已選 %s</translation></message>
<message><source>发送 %s</source><translation>發送 %s</translation></message>
<message><source>添加更多</source><translation>添加更多</translation></message>
<message><source>已编辑 </source><translation>已編輯 </translation></message>
<message><source>群主</source><translation>羣主</translation></message>
<message><source>已编辑</source><translation>已編輯</translation></message>
<message><source>删除</source><translation>刪除</translation></message>
<message><source>确认</source><translation>確認</translation></message>
<message><source>知道了</source><translation>知道了</translation></message>
<message><source>再次确认</source><translation>再次確認</translation></message>
<message><source>确定%s？此操作不能撤销。</source><translation>確定%s？此操作不能撤銷。</translation></message>
<message><source>1 天</source><translation>1 天</translation></message>
<message><source>1 周</source><translation>1 周</translation></message>
<message><source>15 天</source><translation>15 天</translation></message>
<message><source>30 天</source><translation>30 天</translation></message>
<message><source>关闭</source><translation>關閉</translation></message>
<message><source>关闭</source><comment>off</comment><translation>關閉</translation></message>
<message><source>关闭</source><comment>turn off</comment><translation>關閉</translation></message>
<message><source>有人</source><translation>有人</translation></message>
<message><source>%s 关闭了自动清理聊天记录</source><translation>%s 關閉了自動清理聊天記錄</translation></message>
<message><source>%s 设置了 %s后自动清理聊天记录</source><translation>%s 設置了 %s後自動清理聊天記錄</translation></message>
<message><source>%s后自动清理</source><translation>%s後自動清理</translation></message>
<message><source>下载失败</source><translation>下載失敗</translation></message>
<message><source>已缓存在手机</source><translation>已緩存在這台裝置</translation></message>
<message><source>已加入下载列表</source><translation>已加入下載列表</translation></message>
<message><source>来自 %s</source><translation>來自 %s</translation></message>
<message><source>文件</source><translation>文件</translation></message>
<message><source>下载中 %s%</source><translation>下載中 %s%</translation></message>
<message><source>下载中</source><translation>下載中</translation></message>
<message><source>重新下载</source><translation>重新下載</translation></message>
<message><source>用其他应用打开</source><translation>用其他應用打開</translation></message>
<message><source>下载文件</source><translation>下載文件</translation></message>
<message><source>打开文件</source><translation>打開文件</translation></message>
<message><source>查看下载列表</source><translation>查看下載列表</translation></message>
<message><source>清理已下载的文件</source><translation>清理已下載的文件</translation></message>
<message><source>会从这台手机删掉已经下载的文件，聊天记录还在。</source><translation>會從這台裝置刪掉已經下載的文件，聊天記錄還在。</translation></message>
<message><source>清理</source><translation>清理</translation></message>
<message><source>已清理下载的文件</source><translation>已清理下載的文件</translation></message>
<message><source>有的文件没能删除，还留在列表里</source><translation>有的文件沒能刪除，仍留在列表裡</translation></message>
<message><source>这个文件没能删除</source><translation>這個文件沒能刪除</translation></message>
<message><source>清理缓存</source><translation>清理緩存</translation></message>
<message><source>会清掉图片预览和后台缓存的视频，需要时会重新下载。</source><translation>會清掉圖片預覽和後台緩存的視頻，需要時會重新下載。</translation></message>
<message><source>缓存已清理</source><translation>緩存已清理</translation></message>
<message><source>下载管理</source><translation>下載管理</translation></message>
<message><source>存储</source><translation>存儲</translation></message>
<message><source>正在清理…</source><translation>正在清理…</translation></message>
<message><source>图片和视频缓存 %s</source><translation>圖片和視頻緩存 %s</translation></message>
<message><source>没有可清理的缓存</source><translation>沒有可清理的緩存</translation></message>
<message><source>从手机删掉曾经下载的文件</source><translation>從這台裝置刪掉曾經下載的文件</translation></message>
<message><source>还没有已完成的下载</source><translation>還沒有已完成的下載</translation></message>
<message><source>下载列表</source><translation>下載列表</translation></message>
<message><source>还没有下载的文件</source><translation>還沒有下載的文件</translation></message>
<message><source>正在下载 %s</source><translation>正在下載 %s</translation></message>
<message><source>已下载</source><translation>已下載</translation></message>
<message><source>移除</source><translation>移除</translation></message>
<message><source>操作没有完成</source><translation>操作沒有完成</translation></message>
<message><source>邮箱或密码不对</source><translation>郵箱或密碼不對</translation></message>
<message><source>邮箱或密码不对，请再试一次</source><translation>郵箱或密碼不對，請再試一次</translation></message>
<message><source>这个邮箱还没注册</source><translation>這個郵箱還沒註冊</translation></message>
<message><source>这个邮箱已经注册过了</source><translation>這個郵箱已經註冊過了</translation></message>
<message><source>没有这个账号，要先注册</source><translation>沒有這個賬號，要先註冊</translation></message>
<message><source>密码不对</source><translation>密碼不對</translation></message>
<message><source>密码不正确</source><translation>密碼不正確</translation></message>
<message><source>已经存在</source><translation>已經存在</translation></message>
<message><source>还没注册</source><translation>還沒註冊</translation></message>
<message><source>没有这个账号</source><translation>沒有這個賬號</translation></message>
<message><source>没有这个用户</source><translation>沒有這個用戶</translation></message>
<message><source>验证码</source><translation>驗證碼</translation></message>
<message><source>连不上</source><translation>連不上</translation></message>
<message><source>超时</source><translation>超時</translation></message>
<message><source>现在连不上服务器，过一会再试</source><translation>現在連不上服務器，過一會再試</translation></message>
<message><source>现在登录不了，过一会再试</source><translation>現在登錄不了，過一會再試</translation></message>
<message><source>请填写邮箱和密码</source><translation>請填寫郵箱和密碼</translation></message>
<message><source>请填写正确的邮箱</source><translation>請填寫正確的郵箱</translation></message>
<message><source>请先获取邮箱里的验证码</source><translation>請先獲取郵箱裡的驗證碼</translation></message>
<message><source>登录已过期，请重新输入邮箱和密码</source><translation>登錄已過期，請重新輸入郵箱和密碼</translation></message>
<message><source>添加账号</source><translation>添加賬號</translation></message>
<message><source>再登录一个账号</source><translation>再登錄一個賬號</translation></message>
<message><source>再注册一个账号</source><translation>再註冊一個賬號</translation></message>
<message><source>用邮箱创建账号</source><translation>用郵箱創建賬號</translation></message>
<message><source>用邮箱登录</source><translation>用郵箱登錄</translation></message>
<message><source>邮箱</source><translation>郵箱</translation></message>
<message><source>密码</source><translation>密碼</translation></message>
<message><source>昵称</source><translation>暱稱</translation></message>
<message><source>邮箱验证码</source><translation>郵箱驗證碼</translation></message>
<message><source>验证码已发到 %s</source><translation>驗證碼已發到 %s</translation></message>
<message><source>忘记密码</source><translation>忘記密碼</translation></message>
<message><source>创建账号即表示同意</source><translation>創建賬號即表示同意</translation></message>
<message><source>登录即表示同意</source><translation>登錄即表示同意</translation></message>
<message><source>用户协议</source><translation>用戶協議</translation></message>
<message><source>添加</source><translation>添加</translation></message>
<message><source>创建账号</source><translation>創建賬號</translation></message>
<message><source>登录</source><translation>登錄</translation></message>
<message><source>已有账号，去登录</source><translation>已有賬號，去登錄</translation></message>
<message><source>没有账号，去注册</source><translation>沒有賬號，去註冊</translation></message>
<message><source>正在创建账号</source><translation>正在創建賬號</translation></message>
<message><source>正在登录</source><translation>正在登錄</translation></message>
<message><source>语言</source><translation>語言</translation></message>
<message><source>请填写邮箱</source><translation>請填寫郵箱</translation></message>
<message><source>新密码至少 6 位</source><translation>新密碼至少 6 位</translation></message>
<message><source>密码已重置，请用新密码登录</source><translation>密碼已重置，請用新密碼登錄</translation></message>
<message><source>找回密码</source><translation>找回密碼</translation></message>
<message><source>向邮箱发送验证码，然后设置新密码。</source><translation>向郵箱發送驗證碼，然後設置新密碼。</translation></message>
<message><source>新密码</source><translation>新密碼</translation></message>
<message><source>重置密码</source><translation>重置密碼</translation></message>
<message><source>账号与安全</source><translation>賬號與安全</translation></message>
<message><source>修改密码</source><translation>修改密碼</translation></message>
<message><source>向当前邮箱发送验证码</source><translation>向當前郵箱發送驗證碼</translation></message>
<message><source>更换绑定邮箱</source><translation>更換綁定郵箱</translation></message>
<message><source>密码已修改</source><translation>密碼已修改</translation></message>
<message><source>验证码会发到 %s</source><translation>驗證碼會發到 %s</translation></message>
<message><source>保存新密码</source><translation>保存新密碼</translation></message>
<message><source>请填写新邮箱</source><translation>請填寫新郵箱</translation></message>
<message><source>新邮箱不能和当前邮箱相同</source><translation>新郵箱不能和當前郵箱相同</translation></message>
<message><source>当前邮箱已验证，请验证新邮箱</source><translation>當前郵箱已驗證，請驗證新郵箱</translation></message>
<message><source>请先完成当前邮箱验证</source><translation>請先完成當前郵箱驗證</translation></message>
<message><source>当前邮箱 %s</source><translation>當前郵箱 %s</translation></message>
<message><source>先验证当前邮箱，再绑定新邮箱。</source><translation>先驗證當前郵箱，再綁定新郵箱。</translation></message>
<message><source>当前邮箱验证码</source><translation>當前郵箱驗證碼</translation></message>
<message><source>验证当前邮箱</source><translation>驗證當前郵箱</translation></message>
<message><source>新邮箱</source><translation>新郵箱</translation></message>
<message><source>新邮箱验证码</source><translation>新郵箱驗證碼</translation></message>
<message><source>绑定新邮箱</source><translation>綁定新郵箱</translation></message>
<message><source>填写邮箱里的 6 位验证码</source><translation>填寫郵箱裡的 6 位驗證碼</translation></message>
<message><source>发送验证码</source><translation>發送驗證碼</translation></message>
<message><source>视频处理失败，换一段再发</source><translation>視頻處理失敗，換一段再發</translation></message>
<message><source>网页上暂时不能剪辑视频，请在手机上剪辑</source><translation>網頁上暫時不能剪輯視頻，請在手機上剪輯</translation></message>
<message><source>这个视频暂时不能剪辑</source><translation>這個視頻暫時不能剪輯</translation></message>
<message><source>这张图片还不能裁剪</source><translation>這張圖片還不能裁剪</translation></message>
<message><source>%s 张图片 · %s 个视频</source><translation>%s 張圖片 · %s 個視頻</translation></message>
<message><source>1 个视频</source><translation>1 個視頻</translation></message>
<message><source>%s 个视频</source><translation>%s 個視頻</translation></message>
<message><source>1 张图片</source><translation>1 張圖片</translation></message>
<message><source>%s 张图片</source><translation>%s 張圖片</translation></message>
<message><source>批注</source><translation>批註</translation></message>
<message><source>剪辑</source><translation>剪輯</translation></message>
<message><source>裁剪</source><translation>裁剪</translation></message>
<message><source>原图</source><translation>原圖</translation></message>
<message><source>高</source><translation>高</translation></message>
<message><source>中</source><translation>中</translation></message>
<message><source>低</source><translation>低</translation></message>
<message><source>添加说明…</source><translation>添加說明…</translation></message>
<message><source>已开始下载</source><translation>已開始下載</translation></message>
<message><source>视频已保存到相册</source><translation>視頻已保存到相冊</translation></message>
<message><source>图片已保存到相册</source><translation>圖片已保存到相冊</translation></message>
<message><source>视频打不开</source><translation>視頻打不開</translation></message>
<message><source>回复</source><translation>回覆</translation></message>
<message><source>下载</source><translation>下載</translation></message>
<message><source>保存视频</source><translation>保存視頻</translation></message>
<message><source>保存图片</source><translation>保存圖片</translation></message>
<message><source>转发</source><translation>轉發</translation></message>
<message><source>打不开这个文件</source><translation>打不開這個文件</translation></message>
<message><source>消息连接中断：%s</source><translation>消息連接中斷：%s</translation></message>
<message><source>还没有连上消息网关</source><translation>還沒有連上消息網關</translation></message>
<message><source>发送超时</source><translation>發送超時</translation></message>
<message><source>没有发送对象</source><translation>沒有發送對象</translation></message>
<message><source>发送失败</source><translation>發送失敗</translation></message>
<message><source>设备</source><translation>設備</translation></message>
<message><source>禁言中</source><translation>禁言中</translation></message>
<message><source>管理员</source><translation>管理員</translation></message>
<message><source>成员</source><translation>成員</translation></message>
<message><source>成员</source><comment>role</comment><translation>成員</translation></message>
<message><source>不能添加自己</source><translation>不能添加自己</translation></message>
<message><source>没有这个用户 ID</source><translation>沒有這個用戶 ID</translation></message>
<message><source>对方拒绝好友申请</source><translation>對方拒絕好友申請</translation></message>
<message><source>申请添加您为好友</source><translation>申請添加您爲好友</translation></message>
<message><source>服务器没有返回群信息</source><translation>服務器沒有返回羣信息</translation></message>
<message><source>没有可以上传的文件</source><translation>沒有可以上傳的文件</translation></message>
<message><source>上传没有准备好</source><translation>上傳沒有準備好</translation></message>
<message><source>上传失败</source><translation>上傳失敗</translation></message>
<message><source>上传没有返回地址</source><translation>上傳沒有返回地址</translation></message>
<message><source>连不上 %s（%s）</source><translation>連不上 %s（%s）</translation></message>
<message><source>服务器返回了无法解析的内容</source><translation>服務器返回了無法解析的內容</translation></message>
<message><source>请求失败</source><translation>請求失敗</translation></message>
<message><source>群聊</source><translation>羣聊</translation></message>
<message><source>进群邀请：%s</source><translation>進羣邀請：%s</translation></message>
<message><source>邀请你加入 %s</source><translation>邀請你加入 %s</translation></message>
<message><source>文件不能超过 1 GB</source><translation>文件不能超過 1 GB</translation></message>
<message><source>麦克风没有打开</source><translation>麥克風沒有打開</translation></message>
<message><source>没有可以打开这个文件的应用</source><translation>沒有可以打開這個文件的應用</translation></message>
<message><source>保存失败</source><translation>保存失敗</translation></message>
<message><source>这张图片打不开</source><translation>這張圖片打不開</translation></message>
<message><source>批注没有保存下来</source><translation>批註沒有保存下來</translation></message>
<message><source>裁剪没有保存下来</source><translation>裁剪沒有保存下來</translation></message>
<message><source>正在打开图片</source><translation>正在打開圖片</translation></message>
<message><source>完成</source><translation>完成</translation></message>
<message><source>发来一条消息</source><translation>發來一條消息</translation></message>
<message><source>笑脸</source><translation>笑臉</translation></message>
<message><source>手势</source><translation>手勢</translation></message>
<message><source>心</source><translation>心</translation></message>
<message><source>动物</source><translation>動物</translation></message>
<message><source>食物</source><translation>食物</translation></message>
<message><source>活动</source><translation>活動</translation></message>
<message><source>旅行</source><translation>旅行</translation></message>
<message><source>物品</source><translation>物品</translation></message>
<message><source>符号</source><translation>符號</translation></message>
<message><source>通话服务没有返回凭证</source><translation>通話服務沒有返回憑證</translation></message>
<message><source>网页</source><translation>網頁</translation></message>
<message><source>电脑</source><translation>電腦</translation></message>
<message><source>模拟器</source><translation>模擬器</translation></message>
<message><source>创建账号即表示你已阅读并同意用户协议和隐私政策。</source><translation>創建賬號即表示你已閱讀並同意用戶協議和隱私政策。</translation></message>
<message><source>登录即表示你已阅读并同意用户协议和隐私政策。</source><translation>登錄即表示你已閱讀並同意用戶協議和隱私政策。</translation></message>
<message><source>消息（包括你删除的）保存在服务器上，只有在法律要求、收到举报或系统检测到违法内容时才会被查看。</source><translation>消息（包括你刪除的）保存在服務器上，只有在法律要求、收到舉報或系統檢測到違法內容時纔會被查看。</translation></message>
<message><source>查看协议</source><translation>查看協議</translation></message>
<message><source>协议条款有更新，请点击查看</source><translation>協議條款有更新，請點擊查看</translation></message>
<message><source>用户协议和隐私政策已更新为 %s 版。勾选同意后才能继续使用 Mivora。</source><translation>用戶協議和隱私政策已更新為 %s 版。勾選同意後才能繼續使用 Mivora。</translation></message>
<message><source>我已阅读并同意更新后的用户协议和隐私政策</source><translation>我已閱讀並同意更新後的用戶協議和隱私政策</translation></message>
<message><source>同意并继续</source><translation>同意並繼續</translation></message>
<message><source>不同意并退出</source><translation>不同意並退出</translation></message>
<message><source>不同意就无法继续使用 Mivora，可以直接关闭。</source><translation>不同意就無法繼續使用 Mivora，可以直接關閉。</translation></message>
<message><source>协议版本</source><translation>協議版本</translation></message>
<message><source>这台设备还没有确认过协议</source><translation>這台設備還沒有確認過協議</translation></message>
<message><source>%s 已同意 %s 版</source><translation>%s 已同意 %s 版</translation></message>
<message><source>媒体</source><translation>媒體</translation></message>
<message><source>链接</source><translation>鏈接</translation></message>
<message><source>群组</source><translation>羣組</translation></message>
<message><source>显示消息</source><translation>顯示消息</translation></message>
<message><source>%s月%s日</source><translation>%s月%s日</translation></message>
<message><source>%s年%s月%s日</source><translation>%s年%s月%s日</translation></message>
<message><source>还没有图片和视频</source><translation>還沒有圖片和視頻</translation></message>
<message><source>还没有文件</source><translation>還沒有文件</translation></message>
<message><source>还没有语音</source><translation>還沒有語音</translation></message>
<message><source>还没有链接</source><translation>還沒有鏈接</translation></message>
<message><source>没有共同的群组</source><translation>沒有共同的羣組</translation></message>
<message><source>共同的群组没有加载出来，点按重试</source><translation>共同的群組沒有載入出來，點按重試</translation></message>
<message><source>%s 位成员</source><translation>%s 位成員</translation></message>
<message><source>收藏夹</source><translation>收藏夾</translation></message>
<message><source>%s 条消息</source><translation>%s 條消息</translation></message>
<message><source>频道</source><translation>頻道</translation></message>
<message><source>免打扰</source><translation>免打擾</translation></message>
<message><source>裁剪头像</source><translation>裁剪頭像</translation></message>
<message><source>处理中</source><translation>處理中</translation></message>
<message><source>拖动调整位置</source><translation>拖動調整位置</translation></message>
<message><source>拖动裁剪线调整范围</source><translation>拖動裁剪線調整範圍</translation></message>
<message><source>原画质</source><translation>原畫質</translation></message>
<message><source>这段视频打不开</source><translation>這段視頻打不開</translation></message>
<message><source>这段视频处理失败</source><translation>這段視頻處理失敗</translation></message>
<message><source>正在压缩视频…</source><translation>正在壓縮視頻…</translation></message>
<message><source>服务器没有返回登录信息</source><translation>服務器沒有返回登錄信息</translation></message>
<message><source>服务器没有返回用户或令牌</source><translation>服務器沒有返回用戶或令牌</translation></message>
<message><source>服务器返回了无法解析的内容（HTTP %s）</source><translation>服務器返回了無法解析的內容（HTTP %s）</translation></message>
<message><source>昵称不能为空</source><translation>暱稱不能爲空</translation></message>
<message><source>编辑资料</source><translation>編輯資料</translation></message>
<message><source>保存中</source><translation>保存中</translation></message>
<message><source>点击头像上传并裁剪</source><translation>點擊頭像上傳並裁剪</translation></message>
<message><source>查看大图</source><translation>查看大圖</translation></message>
<message><source>聊天和好友列表里显示的名字</source><translation>聊天和好友列表裡顯示的名字</translation></message>
<message><source>个性签名</source><translation>個性簽名</translation></message>
<message><source>一段简短的自我介绍</source><translation>一段簡短的自我介紹</translation></message>
<message><source>账号</source><translation>賬號</translation></message>
<message><source>用户 ID</source><translation>用戶 ID</translation></message>
<message><source>已复制用户 ID</source><translation>已複製用戶 ID</translation></message>
<message><source>仅自己可见</source><translation>僅自己可見</translation></message>
<message><source>黑名单</source><translation>黑名單</translation></message>
<message><source>黑名单是空的</source><translation>黑名單是空的</translation></message>
<message><source>用户 ID %s</source><translation>用戶 ID %s</translation></message>
<message><source>已清除备注</source><translation>已清除備註</translation></message>
<message><source>备注已保存</source><translation>備註已保存</translation></message>
<message><source>删除好友</source><translation>刪除好友</translation></message>
<message><source>删除后，对方的好友列表里也不会再有你。</source><translation>刪除後，對方的好友列表裡也不會再有你。</translation></message>
<message><source>本操作会同时清除聊天记录</source><translation>本操作會同時清除聊天記錄</translation></message>
<message><source>已发送好友申请</source><translation>已發送好友申請</translation></message>
<message><source>加入黑名单</source><translation>加入黑名單</translation></message>
<message><source>双方都不能再发消息。对方会从聊天列表和好友里消失，聊天记录会保留。</source><translation>雙方都不能再發消息。對方會從聊天列表和好友裡消失，聊天記錄會保留。</translation></message>
<message><source>解除黑名单</source><translation>解除黑名單</translation></message>
<message><source>对方已将你删除。解除黑名单会同时向对方发出好友申请。</source><translation>對方已將你刪除。解除黑名單會同時向對方發出好友申請。</translation></message>
<message><source>解除后可以继续联系，之前的聊天记录还在。</source><translation>解除後可以繼續聯繫，之前的聊天記錄還在。</translation></message>
<message><source>两个人共用这个时间，到期后消息和小提示都会清掉</source><translation>兩個人共用這個時間，到期後消息和小提示都會清掉</translation></message>
<message><source>确定</source><translation>確定</translation></message>
<message><source>个人资料</source><translation>個人資料</translation></message>
<message><source>没有个性签名</source><translation>沒有個性簽名</translation></message>
<message><source>自动清理聊天记录</source><translation>自動清理聊天記錄</translation></message>
<message><source>查看会话记录</source><translation>查看會話記錄</translation></message>
<message><source>添加好友</source><translation>添加好友</translation></message>
<message><source>设置备注</source><translation>設置備註</translation></message>
<message><source>未设置</source><translation>未設置</translation></message>
<message><source>%s 修改了群名称为「%s」</source><translation>%s 修改了羣名稱爲「%s」</translation></message>
<message><source>%s 修改了群简介</source><translation>%s 修改了羣簡介</translation></message>
<message><source>好友都已经在群里</source><translation>好友都已經在羣裡</translation></message>
<message><source>上传图片</source><translation>上傳圖片</translation></message>
<message><source>更换背景色</source><translation>更換背景色</translation></message>
<message><source>改回文字头像</source><translation>改回文字頭像</translation></message>
<message><source>%s 更换了群头像</source><translation>%s 更換了羣頭像</translation></message>
<message><source>头像背景</source><translation>頭像背景</translation></message>
<message><source>解散群组</source><translation>解散羣組</translation></message>
<message><source>退出群组</source><translation>退出羣組</translation></message>
<message><source>解散后所有成员都会离开这个群。</source><translation>解散後所有成員都會離開這個羣。</translation></message>
<message><source>退出后需要被重新邀请才能回来。</source><translation>退出後需要被重新邀請才能回來。</translation></message>
<message><source>解散</source><translation>解散</translation></message>
<message><source>退出</source><translation>退出</translation></message>
<message><source>退出</source><comment>sign out</comment><translation>退出</translation></message>
<message><source>来自群 %s</source><translation>來自羣 %s</translation></message>
<message><source>查看资料</source><translation>查看資料</translation></message>
<message><source>撤销管理员</source><translation>撤銷管理員</translation></message>
<message><source>设为管理员</source><translation>設爲管理員</translation></message>
<message><source>踢出群聊</source><translation>踢出羣聊</translation></message>
<message><source>解除禁言</source><translation>解除禁言</translation></message>
<message><source>独立禁言</source><translation>獨立禁言</translation></message>
<message><source>已撤销管理员</source><translation>已撤銷管理員</translation></message>
<message><source>已设为管理员</source><translation>已設爲管理員</translation></message>
<message><source>已禁言</source><translation>已禁言</translation></message>
<message><source>已解除禁言</source><translation>已解除禁言</translation></message>
<message><source>「%s」会离开这个群。</source><translation>「%s」會離開這個羣。</translation></message>
<message><source>踢出</source><translation>踢出</translation></message>
<message><source>已踢出群聊</source><translation>已踢出羣聊</translation></message>
<message><source>群主已设置禁止访问非好友成员资料</source><translation>羣主已設置禁止訪問非好友成員資料</translation></message>
<message><source>用户 ID %s · %s</source><translation>用戶 ID %s · %s</translation></message>
<message><source>群成员</source><translation>羣成員</translation></message>
<message><source>邀请好友</source><translation>邀請好友</translation></message>
<message><source>群资料</source><translation>羣名稱和簡介</translation></message>
<message><source>群头像</source><translation>羣頭像</translation></message>
<message><source>权限</source><translation>權限</translation></message>
<message><source>解除全员禁言</source><translation>解除全員禁言</translation></message>
<message><source>全员禁言</source><translation>全員禁言</translation></message>
<message><source>置顶消息</source><translation>置頂消息</translation></message>
<message><source>群组资料</source><translation>羣組資料</translation></message>
<message><source>%s 位成员%s</source><translation>%s 位成員%s</translation></message>
<message><source> · 全员禁言</source><translation> · 全員禁言</translation></message>
<message><source>还没有置顶消息</source><translation>還沒有置頂消息</translation></message>
<message><source>这条置顶没有预览</source><translation>這條置頂沒有預覽</translation></message>
<message><source>清空聊天记录</source><translation>清空聊天記錄</translation></message>
<message><source>这个群在你这边的聊天记录会被清掉。</source><translation>這個羣在你這邊的聊天記錄會被清掉。</translation></message>
<message><source>已清空聊天记录</source><translation>已清空聊天記錄</translation></message>
<message><source>到期后，消息和小提示都会清掉</source><translation>到期後，消息和小提示都會清掉</translation></message>
<message><source>自动清理由群主或管理员设置，到期后消息和小提示都会清掉</source><translation>自動清理由羣主或管理員設置，到期後消息和小提示都會清掉</translation></message>
<message><source>全部清理</source><translation>全部清理</translation></message>
<message><source>谁可以邀请</source><translation>誰可以邀請</translation></message>
<message><source>只能群主邀请</source><translation>只能羣主邀請</translation></message>
<message><source>只能群主和管理员邀请</source><translation>只能羣主和管理員邀請</translation></message>
<message><source>群主、管理员和成员都可以邀请</source><translation>羣主、管理員和成員都可以邀請</translation></message>
<message><source>谁可以踢人</source><translation>誰可以踢人</translation></message>
<message><source>只有群主</source><translation>只有羣主</translation></message>
<message><source>群主和管理员</source><translation>羣主和管理員</translation></message>
<message><source>谁可以禁言</source><translation>誰可以禁言</translation></message>
<message><source>谁可以清理消息</source><translation>誰可以清理消息</translation></message>
<message><source>清空全部和删除单独一条，一起开放或关闭</source><translation>清空全部和刪除單獨一條，一起開放或關閉</translation></message>
<message><source>成员能看到什么</source><translation>成員能看到什麼</translation></message>
<message><source>能看到群成员和 ID，并能直接加好友</source><translation>能看到羣成員和 ID，並能直接加好友</translation></message>
<message><source>能看到群成员，但看不到 ID</source><translation>能看到羣成員，但看不到 ID</translation></message>
<message><source>看不到其他群成员</source><translation>看不到其他羣成員</translation></message>
<message><source>消息表情</source><translation>消息表情</translation></message>
<message><source>关闭后，群成员不能给消息加表情</source><translation>關閉後，羣成員不能給消息加表情</translation></message>
<message><source>消息是否可更正</source><translation>消息是否可更正</translation></message>
<message><source>关闭后，5 分钟内也不能修改已发送的消息</source><translation>關閉後，5 分鐘內也不能修改已發送的消息</translation></message>
<message><source>好友备注</source><translation>好友備註</translation></message>
<message><source>只有你能看到</source><translation>只有你能看到</translation></message>
<message><source>保存</source><translation>保存</translation></message>
<message><source>群名称</source><translation>羣名稱</translation></message>
<message><source>填写群名称</source><translation>填寫羣名稱</translation></message>
<message><source>群简介</source><translation>羣簡介</translation></message>
<message><source>写一点群介绍，也可以留空</source><translation>寫一點羣介紹，也可以留空</translation></message>
<message><source>结束会话</source><translation>結束會話</translation></message>
<message><source>「%s」会退出这个账号，需要重新登录。</source><translation>「%s」會退出這個賬號，需要重新登錄。</translation></message>
<message><source>结束其他会话</source><translation>結束其他會話</translation></message>
<message><source>其他设备会退出这个账号。这台设备保持登录。</source><translation>其他設備會退出這個賬號。這台設備保持登錄。</translation></message>
<message><source>登录设备</source><translation>登錄設備</translation></message>
<message><source>当前设备</source><translation>當前設備</translation></message>
<message><source>这台设备</source><translation>這台設備</translation></message>
<message><source>当前会话</source><translation>當前會話</translation></message>
<message><source>其他设备</source><translation>其他設備</translation></message>
<message><source>没有其他设备登录这个账号。手机、电脑和网页可以同时在线，消息都会收到。</source><translation>沒有其他設備登錄這個賬號。手機、電腦和網頁可以同時在線，消息都會收到。</translation></message>
<message><source>清理 30 天未活跃的设备</source><translation>清理 30 天未活躍的設備</translation></message>
<message><source>结束</source><translation>結束</translation></message>
<message><source>这台</source><translation>這台</translation></message>
<message><source>可能已失效</source><translation>可能已失效</translation></message>
<message><source>编号 %s</source><translation>編號 %s</translation></message>
<message><source>改个名字</source><translation>改個名字</translation></message>
<message><source>结束这个会话</source><translation>結束這個會話</translation></message>
<message><source>当前这台设备</source><translation>當前這台設備</translation></message>
<message><source>型号 %s</source><translation>型號 %s</translation></message>
<message><source>应用 %s</source><translation>應用 %s</translation></message>
<message><source>首次记录 %s</source><translation>首次記錄 %s</translation></message>
<message><source>清理未活跃设备</source><translation>清理未活躍設備</translation></message>
<message><source>超过 30 天没有活跃的设备会从这个列表里去掉。这台设备会保留。</source><translation>超過 30 天沒有活躍的設備會從這個列表裡去掉。這台設備會保留。</translation></message>
<message><source>最近登录</source><translation>最近登錄</translation></message>
<message><source>今天 %s</source><translation>今天 %s</translation></message>
<message><source>%s月%s日 %s</source><translation>%s月%s日 %s</translation></message>
<message><source>设备名称</source><translation>設備名稱</translation></message>
<message><source>例如家里的、公司 iPad</source><translation>例如家裡的、公司 iPad</translation></message>
<message><source>搜索</source><translation>搜索</translation></message>
<message><source>没有找到</source><translation>沒有找到</translation></message>
<message><source>邀请</source><translation>邀請</translation></message>
<message><source>群主设置了不显示其他成员</source><translation>羣主設置了不顯示其他成員</translation></message>
<message><source>还没有其他成员</source><translation>還沒有其他成員</translation></message>
<message><source>[图片]</source><translation>[圖片]</translation></message>
<message><source>[视频]</source><translation>[視頻]</translation></message>
<message><source>[语音]</source><translation>[語音]</translation></message>
<message><source>[文件]</source><translation>[文件]</translation></message>
<message><source>你们现在已经是好友了</source><translation>你們現在已經是好友了</translation></message>
<message><source>你们现在成为了好友</source><translation>你們現在成爲了好友</translation></message>
<message><source>开始聊天</source><translation>開始聊天</translation></message>
<message><source>离线</source><translation>離線</translation></message>
<message><source>在线</source><translation>在線</translation></message>
<message><source>网络</source><translation>網絡</translation></message>
<message><source>网络异常</source><translation>網絡異常</translation></message>
<message><source>新的朋友</source><translation>新的朋友</translation></message>
<message><source>有人申请加您好友</source><translation>有人申請加您好友</translation></message>
<message><source>%s通过了您的好友申请</source><translation>%s通過了您的好友申請</translation></message>
<message><source>已很久不上线</source><translation>已很久不上線</translation></message>
<message><source>最近曾上线</source><translation>最近曾上線</translation></message>
<message><source>我</source><translation>我</translation></message>
<message><source>你已被禁言</source><translation>你已被禁言</translation></message>
<message><source>全员禁言中</source><translation>全員禁言中</translation></message>
<message><source>对方在您的黑名单中，不能发送消息</source><translation>對方在您的黑名單中，不能發送消息</translation></message>
<message><source>您已被加入黑名单，不能发送消息</source><translation>您已被加入黑名單，不能發送消息</translation></message>
<message><source>对方开启了进群保护，无法邀请</source><translation>對方開啟了進羣保護，無法邀請</translation></message>
<message><source>%s 开启了进群保护，无法邀请</source><translation>%s 開啓了進羣保護，無法邀請</translation></message>
<message><source>已把进群邀请发到对方的聊天里</source><translation>已把進羣邀請發到對方的聊天裡</translation></message>
<message><source>已把进群邀请发到他们的聊天里</source><translation>已把進羣邀請發到他們的聊天裡</translation></message>
<message><source>已邀请</source><translation>已邀請</translation></message>
<message><source>等待对方确认加入</source><translation>等待對方確認加入</translation></message>
<message><source>正在加入…</source><translation>正在加入…</translation></message>
<message><source>已经在这个群里</source><translation>已經在這個羣裡</translation></message>
<message><source>已加入群聊</source><translation>已加入羣聊</translation></message>
<message><source>已加入「%s」</source><translation>已加入「%s」</translation></message>
<message><source>暂时不能加入这个群</source><translation>暫時不能加入這個羣</translation></message>
<message><source>这个群已经解散</source><translation>這個羣已經解散</translation></message>
<message><source>没有这个群</source><translation>沒有這個羣</translation></message>
<message><source>这个群已经满了</source><translation>這個羣已經滿了</translation></message>
<message><source>邀请人已经不在这个群里</source><translation>邀請人已經不在這個羣裡</translation></message>
<message><source>没有这条邀请</source><translation>沒有這條邀請</translation></message>
<message><source>邀请已失效，需要重新邀请</source><translation>邀請已失效，需要重新邀請</translation></message>
<message><source>还不在这个群里</source><translation>還不在這個羣裡</translation></message>
<message><source>先成为好友才能发消息</source><translation>先成爲好友才能發消息</translation></message>
<message><source>网关</source><translation>網關</translation></message>
<message><source>中断</source><translation>中斷</translation></message>
<message><source>连接</source><translation>連接</translation></message>
<message><source>你已经被对方拉黑</source><translation>你已經被對方拉黑</translation></message>
<message><source>重新发送</source><translation>重新發送</translation></message>
<message><source>这条消息没有发出去。要再发送一次吗？</source><translation>這條消息沒有發出去。要再發送一次嗎？</translation></message>
<message><source>发送</source><translation>發送</translation></message>
<message><source>文件已经不在这台设备上，不能重发</source><translation>文件已經不在這台設備上，不能重發</translation></message>
<message><source>文件选好之后又改动过，不能重发。请重新选择这个文件发送</source><translation>文件選好之後又改動過，不能重發。請重新選擇這個文件發送</translation></message>
<message><source>网络异常，请检查</source><translation>網絡異常，請檢查</translation></message>
<message><source>正在发送别的内容</source><translation>正在發送別的內容</translation></message>
<message><source>图片打不开</source><translation>圖片打不開</translation></message>
<message><source>图片太大，无法处理</source><translation>圖片太大，無法處理</translation></message>
<message><source>图片太大，压完还超过 12 MB</source><translation>圖片太大，壓完還超過 12 MB</translation></message>
<message><source>文件太大，先压小一点</source><translation>文件太大，先壓小一點</translation></message>
<message><source>发送失败，点红色感叹号重试</source><translation>發送失敗，點紅色感嘆號重試</translation></message>
<message><source>图片和视频</source><translation>圖片和視頻</translation></message>
<message><source>拍照</source><translation>拍照</translation></message>
<message><source>拍小视频</source><translation>拍小視頻</translation></message>
<message><source>没有可以发送的内容</source><translation>沒有可以發送的內容</translation></message>
<message><source>这条已经置顶了</source><translation>這條已經置頂了</translation></message>
<message><source>最多同时置顶 20 条</source><translation>最多同時置頂 20 條</translation></message>
<message><source>群信息还在同步</source><translation>羣信息還在同步</translation></message>
<message><source>%s 置顶了「%s」</source><translation>%s 置頂了「%s」</translation></message>
<message><source>已置顶到群里</source><translation>已置頂到羣裡</translation></message>
<message><source>已取消置顶</source><translation>已取消置頂</translation></message>
<message><source>已置顶</source><translation>已置頂</translation></message>
<message><source>这条消息已经不能修改</source><translation>這條消息已經不能修改</translation></message>
<message><source>已超过 5 分钟，不能修改</source><translation>已超過 5 分鐘，不能修改</translation></message>
<message><source>消息不能是空的</source><translation>消息不能是空的</translation></message>
<message><source>已发送申请，对方同意后会出现在好友里</source><translation>已發送申請，對方同意後會出現在好友裡</translation></message>
<message><source>已同意</source><translation>已同意</translation></message>
<message><source>已拒绝</source><translation>已拒絕</translation></message>
<message><source>打开通知</source><translation>打開通知</translation></message>
<message><source>已开启免打扰</source><translation>已開啟免打擾</translation></message>
<message><source>已关闭免打扰</source><translation>已關閉免打擾</translation></message>
<message><source>删除聊天记录</source><translation>刪除聊天記錄</translation></message>
<message><source>查看群资料</source><translation>查看羣資料</translation></message>
<message><source>语音通话</source><translation>語音通話</translation></message>
<message><source>视频通话</source><translation>視頻通話</translation></message>
<message><source>拉入黑名单</source><translation>拉入黑名單</translation></message>
<message><source>只有群主和有权限的管理员可以清理</source><translation>只有羣主和有權限的管理員可以清理</translation></message>
<message><source>群里的消息会全部清掉。</source><translation>羣裡的消息會全部清掉。</translation></message>
<message><source>是否清空聊天记录</source><translation>是否清空聊天記錄</translation></message>
<message><source>收藏夹里的消息会全部清掉。</source><translation>收藏夾裡的消息會全部清掉。</translation></message>
<message><source>删除全部记录</source><translation>刪除全部記錄</translation></message>
<message><source>删除我的聊天记录</source><translation>刪除我的聊天記錄</translation></message>
<message><source>删除对方聊天记录</source><translation>刪除對方聊天記錄</translation></message>
<message><source>只删除你发出的消息。对方发出的消息还在。</source><translation>只刪除你發出的消息。對方發出的消息還在。</translation></message>
<message><source>只删除对方发出的消息。你发出的消息还在。</source><translation>只刪除對方發出的消息。你發出的消息還在。</translation></message>
<message><source>群里的聊天记录会从你这里清掉。</source><translation>羣裡的聊天記錄會從你這裡清掉。</translation></message>
<message><source>你和对方两边的全部聊天记录都会删除。</source><translation>你和對方兩邊的全部聊天記錄都會刪除。</translation></message>
<message><source>这条内容不在当前记录里</source><translation>這條內容不在當前記錄裡</translation></message>
<message><source>清空了聊天记录</source><translation>清空了聊天記錄</translation></message>
<message><source>%s 清空了聊天记录</source><translation>%s 清空了聊天記錄</translation></message>
<message><source>已删除好友，聊天记录已清除</source><translation>已刪除好友，聊天記錄已清除</translation></message>
<message><source>双方都不能再发消息。对方会从聊天列表和好友里消失，聊天记录会保留，之后只能在黑名单里找到。</source><translation>雙方都不能再發消息。對方會從聊天列表和好友裡消失，聊天記錄會保留，之後只能在黑名單裡找到。</translation></message>
<message><source>确定把「%s」拉入黑名单？</source><translation>確定把「%s」拉入黑名單？</translation></message>
<message><source>已拉入黑名单</source><translation>已拉入黑名單</translation></message>
<message><source>已经在黑名单里</source><translation>已經在黑名單裡</translation></message>
<message><source>对方已被你拉黑</source><translation>對方已被你拉黑</translation></message>
<message><source>拉黑没有成功</source><translation>拉黑沒有成功</translation></message>
<message><source>已解除黑名单</source><translation>已解除黑名單</translation></message>
<message><source>没有会话记录</source><translation>沒有會話記錄</translation></message>
<message><source>取消置顶</source><translation>取消置頂</translation></message>
<message><source>置顶</source><translation>置頂</translation></message>
<message><source>从列表移除</source><translation>從列表移除</translation></message>
<message><source>最多只能置顶10条</source><translation>最多只能置頂10條</translation></message>
<message><source>删除对话</source><translation>刪除對話</translation></message>
<message><source>已删除对话，聊天记录已清除</source><translation>已刪除對話，聊天記錄已清除</translation></message>
<message><source>发消息</source><translation>發消息</translation></message>
<message><source>还在上传</source><translation>還在上傳</translation></message>
<message><source>文件还在上传</source><translation>文件還在上傳</translation></message>
<message><source>还没有可以转发的好友或群</source><translation>還沒有可以轉發的好友或羣</translation></message>
<message><source>转发自 %s</source><translation>轉發自 %s</translation></message>
<message><source>查看详情</source><translation>查看詳情</translation></message>
<message><source>把「%s」转发到「%s」？</source><translation>把「%s」轉發到「%s」？</translation></message>
<message><source>已转发到 %s</source><translation>已轉發到 %s</translation></message>
<message><source>把 %s 条消息转发到「%s」？</source><translation>把 %s 條消息轉發到「%s」？</translation></message>
<message><source>只能删除自己的消息</source><translation>只能刪除自己的消息</translation></message>
<message><source>同时删除对方的消息</source><translation>同時刪除對方的消息</translation></message>
<message><source>为所有人删除</source><translation>爲所有人刪除</translation></message>
<message><source>同时删除这些人在本群的全部消息</source><translation>同時刪除這些人在本羣的全部消息</translation></message>
<message><source>同时删除此人在本群的全部消息</source><translation>同時刪除此人在本羣的全部消息</translation></message>
<message><source>是否删除所选消息？</source><translation>是否刪除所選消息？</translation></message>
<message><source>是否删除这条消息？</source><translation>是否刪除這條消息？</translation></message>
<message><source>有消息还在同步，稍后再删</source><translation>有消息還在同步，稍後再刪</translation></message>
<message><source>您已经在通话中啦！</source><translation>您已經在通話中啦！</translation></message>
<message><source>删除这条提示？</source><translation>刪除這條提示？</translation></message>
<message><source>群里的人都会看不到这条提示。</source><translation>羣裡的人都會看不到這條提示。</translation></message>
<message><source>复制</source><translation>複製</translation></message>
<message><source>全选</source><translation>全選</translation></message>
<message><source>已复制</source><translation>已複製</translation></message>
<message><source>修改</source><translation>修改</translation></message>
<message><source>谁看过</source><translation>誰看過</translation></message>
<message><source>还没有其他人看过</source><translation>還沒有其他人看過</translation></message>
<message><source>在群里置顶</source><translation>在羣裡置頂</translation></message>
<message><source>选择</source><translation>選擇</translation></message>
<message><source>下载合集</source><translation>下載合集</translation></message>
<message><source>还不能保存</source><translation>還不能保存</translation></message>
<message><source>已开始下载 %s 个</source><translation>已開始下載 %s 個</translation></message>
<message><source>已保存 %s 个到相册</source><translation>已保存 %s 個到相冊</translation></message>
<message><source>群主关闭了消息表情</source><translation>羣主關閉了消息表情</translation></message>
<message><source>有一台 %s 刚刚登录</source><translation>有一臺 %s 剛剛登錄</translation></message>
<message><source>%s 台设备同时在线</source><translation>%s 臺設備同時在線</translation></message>
<message><source>%s · 另有 %s 台</source><translation>%s · 另有 %s 臺</translation></message>
<message><source>已退出登录</source><translation>已退出登錄</translation></message>
<message><source>这个设备已在其他设备上被结束会话。</source><translation>這個設備已在其他設備上被結束會話。</translation></message>
<message><source>退出登录</source><translation>退出登錄</translation></message>
<message><source>退出「%s」后，会切到另一个已登录的账号。</source><translation>退出「%s」後，會切到另一個已登錄的賬號。</translation></message>
<message><source>退出「%s」后，会回到登录页。</source><translation>退出「%s」後，會回到登錄頁。</translation></message>
<message><source>切换账号</source><translation>切換賬號</translation></message>
<message><source>切换账号会切断当前通话，是否确认</source><translation>切換賬號會切斷當前通話，是否確認</translation></message>
<message><source>添加账号会切断当前通话，是否确认</source><translation>添加賬號會切斷當前通話，是否確認</translation></message>
<message><source>当前通话会被挂断。</source><translation>當前通話會被掛斷。</translation></message>
<message><source>最多同时登录 %s 个账号</source><translation>最多同時登錄 %s 個賬號</translation></message>
<message><source> · 禁言</source><translation> · 禁言</translation></message>
<message><source>还不是好友</source><translation>還不是好友</translation></message>
<message><source>聊天</source><translation>聊天</translation></message>
<message><source>会话会出现在这里</source><translation>會話會出現在這裡</translation></message>
<message><source>[语音] %s</source><translation>[語音] %s</translation></message>
<message><source>好友</source><translation>好友</translation></message>
<message><source>%s 位好友</source><translation>%s 位好友</translation></message>
<message><source>还没有好友。点右上角加号，用对方的用户 ID 添加。</source><translation>還沒有好友。點右上角加號，用對方的用戶 ID 添加。</translation></message>
<message><source>设置</source><translation>設置</translation></message>
<message><source>设置个性签名</source><translation>設置個性簽名</translation></message>
<message><source>通知和声音</source><translation>通知和聲音</translation></message>
<message><source>提示音、系统通知和免打扰</source><translation>提示音、系統通知和免打擾</translation></message>
<message><source>密码和绑定邮箱</source><translation>密碼和綁定郵箱</translation></message>
<message><source>隐私</source><translation>隱私</translation></message>
<message><source>%s 人</source><translation>%s 人</translation></message>
<message><source>外观</source><translation>外觀</translation></message>
<message><source>浅色、深色或跟随系统</source><translation>淺色、深色或跟隨系統</translation></message>
<message><source>%s 个文件正在下载</source><translation>%s 個文件正在下載</translation></message>
<message><source>%s 个文件</source><translation>%s 個文件</translation></message>
<message><source>提示声音</source><translation>提示聲音</translation></message>
<message><source>新消息使用系统通知铃声。会话免打扰时不会响。</source><translation>新消息使用系統通知鈴聲。會話免打擾時不會響。</translation></message>
<message><source>系统通知</source><translation>系統通知</translation></message>
<message><source>在通知栏显示横幅。关掉后仍能在会话里看到新消息。</source><translation>在通知欄顯示橫幅。關掉後仍能在會話裡看到新消息。</translation></message>
<message><source>来电铃声</source><translation>來電鈴聲</translation></message>
<message><source>别人打给你、你打给别人时都用这首。</source><translation>別人打給你、你打給別人時都用這首。</translation></message>
<message><source>跟随系统</source><translation>跟隨系統</translation></message>
<message><source>浅色</source><translation>淺色</translation></message>
<message><source>深色</source><translation>深色</translation></message>
<message><source>新建</source><translation>新建</translation></message>
<message><source>创建新群</source><translation>創建新羣</translation></message>
<message><source>正在输入%s</source><translation>正在輸入%s</translation></message>
<message><source>和</source><translation>和</translation></message>
<message><source>草稿：</source><translation>草稿：</translation></message>
<message><source>选择一个聊天开始发消息</source><translation>選擇一個聊天開始發消息</translation></message>
<message><source>置顶消息 %s/%s</source><translation>置頂消息 %s/%s</translation></message>
<message><source>上一条</source><translation>上一條</translation></message>
<message><source>下一条</source><translation>下一條</translation></message>
<message><source>原消息已删除</source><translation>原消息已刪除</translation></message>
<message><source>原消息不在当前记录里</source><translation>原消息不在當前記錄裡</translation></message>
<message><source>转发自 </source><translation>轉發自 </translation></message>
<message><source>转发自</source><translation>轉發自</translation></message>
<message><source>已选择 %s 条消息</source><translation>已選擇 %s 條消息</translation></message>
<message><source>更多</source><translation>更多</translation></message>
<message><source>修改消息</source><translation>修改消息</translation></message>
<message><source>回复 %s：%s</source><translation>回復 %s：%s</translation></message>
<message><source>修改文字说明…</source><translation>修改文字說明…</translation></message>
<message><source>写消息…</source><translation>寫消息…</translation></message>
<message><source>昵称 %s · ID %s</source><translation>暱稱 %s · ID %s</translation></message>
<message><source>可被搜索</source><translation>可被搜索</translation></message>
<message><source>不可被搜索</source><translation>不可被搜索</translation></message>
<message><source>直接加我</source><translation>直接加我</translation></message>
<message><source>拒绝申请</source><translation>拒絕申請</translation></message>
<message><source>需要同意</source><translation>需要同意</translation></message>
<message><source>常用</source><translation>常用</translation></message>
<message><source>等待对方确认</source><translation>等待對方確認</translation></message>
<message><source>已加入</source><translation>已加入</translation></message>
<message><source>加入</source><translation>加入</translation></message>
<message><source>进群邀请</source><translation>進羣邀請</translation></message>
<message><source>邀请你加入群聊</source><translation>邀請你加入羣聊</translation></message>
<message><source>请输入对方的用户 ID</source><translation>請輸入對方的用戶 ID</translation></message>
<message><source>这是你自己的用户 ID</source><translation>這是你自己的用戶 ID</translation></message>
<message><source>输入对方的用户 ID。邮箱不公开，不能用来搜索。</source><translation>輸入對方的用戶 ID。郵箱不公開，不能用來搜索。</translation></message>
<message><source>查找中</source><translation>查找中</translation></message>
<message><source>查找</source><translation>查找</translation></message>
<message><source>打招呼，对方同意后会成为第一条消息</source><translation>打招呼，對方同意後會成爲第一條消息</translation></message>
<message><source>发送中</source><translation>發送中</translation></message>
<message><source>发送好友申请</source><translation>發送好友申請</translation></message>
<message><source>请填写群名称</source><translation>請填寫羣名稱</translation></message>
<message><source>创建群组</source><translation>創建新羣</translation></message>
<message><source>选择好友。也可以先不选，建成空群。</source><translation>選擇好友。也可以先不選，建成空羣。</translation></message>
<message><source>还没有好友，可以先建空群</source><translation>還沒有好友，可以先建空羣</translation></message>
<message><source>创建中</source><translation>創建中</translation></message>
<message><source>创建</source><translation>創建</translation></message>
<message><source>转发到</source><translation>轉發到</translation></message>
<message><source>正在录音 %s</source><translation>正在錄音 %s</translation></message>
<message><source>还剩 %s 秒</source><translation>還剩 %s 秒</translation></message>
<message><source>松手结束</source><translation>鬆手結束</translation></message>
<message><source>信号优</source><translation>信號優</translation></message>
<message><source>信号不佳</source><translation>信號不佳</translation></message>
<message><source>信号很差</source><translation>信號很差</translation></message>
<message><source>信号不可用</source><translation>信號不可用</translation></message>
<message><source>呼叫没发出去</source><translation>呼叫沒發出去</translation></message>
<message><source>接通信号没发出去</source><translation>接通信號沒發出去</translation></message>
<message><source>需要麦克风和相机权限才能通话</source><translation>需要麥克風和相機權限才能通話</translation></message>
<message><source>需要麦克风权限才能通话</source><translation>需要麥克風權限才能通話</translation></message>
<message><source>媒体连不上，请再试一次</source><translation>媒體連不上，請再試一次</translation></message>
<message><source>约 %s</source><translation>約 %s</translation></message>
<message><source>这里没有可选择的内容</source><translation>這裡沒有可選擇的內容</translation></message>
<message><source>没有相机权限</source><translation>沒有相機權限</translation></message>
<message><source>没有相册权限</source><translation>沒有相冊權限</translation></message>
<message><source>没有麦克风权限</source><translation>沒有麥克風權限</translation></message>
<message><source>没有权限</source><translation>沒有權限</translation></message>
<message><source>请求超时，请稍后再试</source><translation>請求超時，請稍後再試</translation></message>
<message><source>登录已失效，请重新登录</source><translation>登錄已失效，請重新登錄</translation></message>
<message><source>你们已经是好友</source><translation>你們已經是好友</translation></message>
<message><source>填写的内容不对</source><translation>填寫的內容不對</translation></message>
<message><source>没有找到这条记录</source><translation>沒有找到這條記錄</translation></message>
<message><source>你们还不是好友</source><translation>你們還不是好友</translation></message>
<message><source>群主已开启全员禁言</source><translation>群主已開啟全員禁言</translation></message>
<message><source>没有这个权限</source><translation>沒有這個權限</translation></message>
<message><source>已经存在了</source><translation>已經存在了</translation></message>
<message><source>登录已过期，请重新登录</source><translation>登錄已過期，請重新登錄</translation></message>
<message><source>这个账号已在其他设备登录</source><translation>這個賬號已在其他設備登錄</translation></message>
<message><source>需要重新登录</source><translation>需要重新登入</translation></message>
<message><source>在这里重新登录</source><translation>在這裡重新登入</translation></message>
<message><source>「%s」已在其他设备登录。在这里重新登录后，那台设备会退出登录。</source><translation>「%s」已在其他設備登錄。在這裡重新登入後，那台設備會退出登錄。</translation></message>
<message><source>重新登录</source><translation>重新登入</translation></message>
<message><source>同时在线设备太多了</source><translation>同時在線設備太多了</translation></message>
<message><source>服务器忙，请稍后再试</source><translation>服務器忙，請稍後再試</translation></message>
<message><source>文件已过期</source><translation>文件已過期</translation></message>
<message><source>发送太频繁，稍后再试</source><translation>發送太頻繁，稍後再試</translation></message>
<message><source>验证码已过期，请重新发送</source><translation>驗證碼已過期，請重新發送</translation></message>
<message><source>验证码已使用，请重新发送</source><translation>驗證碼已使用，請重新發送</translation></message>
<message><source>验证码不对</source><translation>驗證碼不對</translation></message>
<message><source>别人加我</source><translation>別人加我</translation></message>
<message><source>我添加的</source><translation>我添加的</translation></message>
<message><source>还没有人加你</source><translation>還沒有人加你</translation></message>
<message><source>还没有添加记录</source><translation>還沒有添加記錄</translation></message>
<message><source>同意</source><translation>同意</translation></message>
<message><source>对方已同意</source><translation>對方已同意</translation></message>
<message><source>对方已拒绝</source><translation>對方已拒絕</translation></message>
<message><source>待同意</source><translation>待同意</translation></message>
<message><source>等待验证</source><translation>等待驗證</translation></message>
<message><source>还没有群。点右上角加号可以创建。</source><translation>還沒有羣。點右上角加號可以創建。</translation></message>
<message><source>自己创建</source><translation>自己創建</translation></message>
<message><source>允许通过用户 ID 找到我</source><translation>允許通過用戶 ID 找到我</translation></message>
<message><source>关掉之后，别人用你的 ID 也搜索不到你。</source><translation>關掉之後，別人用你的 ID 也搜索不到你。</translation></message>
<message><source>别人添加我</source><translation>別人添加我</translation></message>
<message><source>需要我同意</source><translation>需要我同意</translation></message>
<message><source>对方的打招呼会留在申请里，同意后成为第一条消息。</source><translation>對方的打招呼會留在申請裡，同意後成爲第一條消息。</translation></message>
<message><source>不需要同意，直接加我</source><translation>不需要同意，直接加我</translation></message>
<message><source>打开应用后会自动通过，打招呼成为第一条消息。</source><translation>打開應用後會自動通過，打招呼成爲第一條消息。</translation></message>
<message><source>拒绝所有申请</source><translation>拒絕所有申請</translation></message>
<message><source>别人不能把你加为好友。</source><translation>別人不能把你加爲好友。</translation></message>
<message><source>别人拉我进群</source><translation>別人拉我進羣</translation></message>
<message><source>可以直接拉我进群</source><translation>可以直接拉我進羣</translation></message>
<message><source>好友邀请后，你会马上出现在群里。</source><translation>好友邀請後，你會馬上出現在羣裡。</translation></message>
<message><source>要我点邀请才进群</source><translation>要我點邀請才進羣</translation></message>
<message><source>对方会把邀请发到你们的聊天里，你点气泡后才加入。</source><translation>對方會把邀請發到你們的聊天裡，你點氣泡後才加入。</translation></message>
<message><source>不允许邀请我进群</source><translation>不允許邀請我進羣</translation></message>
<message><source>别人邀请时会看到你开启了进群保护。</source><translation>別人邀請時會看到你開啟了進羣保護。</translation></message>
<message><source>群组「%s」</source><translation>羣組「%s」</translation></message>
<message><source>%s 创建了%s</source><translation>%s 創建了%s</translation></message>
<message><source>群成员：%s</source><translation>羣成員：%s</translation></message>
<message><source>未接听</source><translation>未接聽</translation></message>
<message><source>通话结束  通话时间 %s</source><translation>通話結束  通話時間 %s</translation></message>
<message><source>已取消</source><translation>已取消</translation></message>
<message><source>通话中断  通话时间 %s</source><translation>通話中斷  通話時間 %s</translation></message>
<message><source>去电</source><translation>去電</translation></message>
<message><source>来电</source><translation>來電</translation></message>
<message><source>1小时只能获取10次验证码，请稍后再试</source><translation>1小時只能獲取10次驗證碼，請稍後再試</translation></message>
<message><source>请 %s 秒后再获取验证码</source><translation>請 %s 秒後再獲取驗證碼</translation></message>
<message><source>正式服务</source><translation>正式服務</translation></message>
<message><source>测试服务</source><translation>測試服務</translation></message>
<message><source>测试</source><translation>測試</translation></message>
<message><source>请在浏览器里允许使用麦克风</source><translation>請在瀏覽器裡允許使用麥克風</translation></message>
<message><source>网页上不能用其他应用打开</source><translation>網頁上不能用其他應用打開</translation></message>
<message><source>读取文件失败</source><translation>讀取文件失敗</translation></message>
<message><source>网页请重新下载</source><translation>網頁請重新下載</translation></message>
<message><source>没有录到声音</source><translation>沒有錄到聲音</translation></message>
<message><source>varint 过长</source><translation>varint 過長</translation></message>
<message><source>varint 被截断</source><translation>varint 被截斷</translation></message>
<message><source>字段被截断</source><translation>字段被截斷</translation></message>
<message><source>不支持的 protobuf 类型 %s</source><translation>不支持的 protobuf 類型 %s</translation></message>
<message><source>[GIF动图]</source><translation>[GIF動圖]</translation></message>
<message><source>[文件] %s</source><translation>[文件] %s</translation></message>
<message><source>图片</source><translation>圖片</translation></message>
<message><source>%s 邀请 %s 加入了群组</source><translation>%s 邀請 %s 加入了羣組</translation></message>
<message><source>%s 加入了群组</source><translation>%s 加入了羣組</translation></message>
<message><source>%s 把本群改为公开群，拿到群链接的人都能加入</source><translation>%s 把本群改為公開群，拿到群連結的人都能加入</translation></message>
<message><source>%s 把本群改为私有群，之前的群链接和邀请都已失效</source><translation>%s 把本群改為私有群，之前的群連結和邀請都已失效</translation></message>
<message><source>%s 移出</source><translation>%s 移出</translation></message>
<message><source>[公开群] %s</source><translation>[公開群] %s</translation></message>
<message><source>[公开频道] %s</source><translation>[公開頻道] %s</translation></message>
<message><source>[私有频道邀请] %s</source><translation>[私有頻道邀請] %s</translation></message>
<message><source>[私有频道邀请] %s，请升级 Mivora 后查看</source><translation>[私有頻道邀請] %s，請升級 Mivora 後查看</translation></message>
<message><source>「%s」会离开这个频道，之后也不能再加入，除非你在「已移出」里允许他，或单独给他发邀请卡片。</source><translation>「%s」會離開這個頻道，之後也不能再加入，除非你在「已移出」裡允許他，或單獨給他發邀請卡片。</translation></message>
<message><source>「%s」可以重新加入这个频道（不会自动加回来）。</source><translation>「%s」可以重新加入這個頻道（不會自動加回來）。</translation></message>
<message><source>之前发出的邀请卡片都会失效。已经加入的订阅者不受影响。</source><translation>之前發出的邀請卡片都會失效。已經加入的訂閱者不受影響。</translation></message>
<message><source>之前发出的邀请卡片都会失效。群里的成员不受影响。</source><translation>之前發出的邀請卡片都會失效。羣裡的成員不受影響。</translation></message>
<message><source>你已被移出这个频道，不能再加入</source><translation>你已被移出這個頻道，不能再加入</translation></message>
<message><source>你没有邀请别人进这个群的权限</source><translation>你沒有邀請別人進這個羣的權限</translation></message>
<message><source>你被移出过这个群，需要群成员重新邀请</source><translation>你被移出過這個羣，需要羣成員重新邀請</translation></message>
<message><source>允许</source><translation>允許</translation></message>
<message><source>允许再加入</source><translation>允許再加入</translation></message>
<message><source>公开群</source><translation>公開羣</translation></message>
<message><source>公开群：拿到群链接或群名片的人都能直接加入</source><translation>公開羣：拿到羣鏈接或羣名片的人都能直接加入</translation></message>
<message><source>公开频道：拿到链接或频道名片的人都能加入</source><translation>公開頻道：拿到鏈接或頻道名片的人都能加入</translation></message>
<message><source>公开：拿到链接或频道名片的人都能查看和加入</source><translation>公開：拿到鏈接或頻道名片的人都能查看和加入</translation></message>
<message><source>分享群聊</source><translation>分享羣聊</translation></message>
<message><source>切换</source><translation>切換</translation></message>
<message><source>切换后，之前发出的群链接、二维码和邀请卡片全部失效，别人再点会提示邀请已过期。群里的成员不受影响。</source><translation>切換後，之前發出的羣鏈接、二維碼和邀請卡片全部失效，別人再點會提示邀請已過期。羣裡的成員不受影響。</translation></message>
<message><source>切换后，之前发出的邀请链接、二维码和邀请卡片全部失效，别人再点会提示邀请已过期。已经加入的订阅者不受影响。</source><translation>切換後，之前發出的邀請鏈接、二維碼和邀請卡片全部失效，別人再點會提示邀請已過期。已經加入的訂閱者不受影響。</translation></message>
<message><source>加入太频繁，请稍后再试</source><translation>加入太頻繁，請稍後再試</translation></message>
<message><source>加入群聊</source><translation>加入羣聊</translation></message>
<message><source>发送邀请卡片</source><translation>發送邀請卡片</translation></message>
<message><source>发邀请卡片到会话里，只有看到卡片的人能加入；卡片不能转发和复制</source><translation>發邀請卡片到會話裡，只有看到卡片的人能加入；卡片不能轉發和複製</translation></message>
<message><source>另一台设备 %s</source><translation>另一台裝置 %s</translation></message>
<message><source>另一台设备呼叫中</source><translation>另一台設備呼叫中</translation></message>
<message><source>另一台设备通话中</source><translation>另一台設備通話中</translation></message>
<message><source>正在另一台设备呼叫…</source><translation>正在另一台設備呼叫…</translation></message>
<message><source>正在另一台设备通话中</source><translation>正在另一台設備通話中</translation></message>
<message><source>正在另一台设备通话中  %s</source><translation>正在另一台裝置通話中  %s</translation></message>
<message><source>正在另一台设备通话中，不能再打电话</source><translation>正在另一台設備通話中，不能再打電話</translation></message>
<message><source>已允许</source><translation>已允許</translation></message>
<message><source>已改为公开群</source><translation>已改爲公開羣</translation></message>
<message><source>已改为私有群</source><translation>已改爲私有羣</translation></message>
<message><source>UIKeyInputPageUp</source><translation>UIKeyInputPageUp</translation></message>
<message><source>已移出</source><translation>已移出</translation></message>
<message><source>已重置，之前的邀请已失效</source><translation>已重置，之前的邀請已失效</translation></message>
<message><source>把私有群「%s」的邀请卡片发到「%s」？只有这个会话里的人能用它加入。</source><translation>把私有群「%s」的邀請卡片發到「%s」？只有這個會話裡的人能用它加入。</translation></message>
<message><source>把私有频道「%s」的邀请卡片发到「%s」？只有这个会话里的人能用它加入。</source><translation>把私有頻道「%s」的邀請卡片發到「%s」？只有這個會話裡的人能用它加入。</translation></message>
<message><source>把群聊「%s」发给「%s」？</source><translation>把群聊「%s」發給「%s」？</translation></message>
<message><source>换一个新链接，之前的链接和名片都失效</source><translation>換一個新鏈接，之前的鏈接和名片都失效</translation></message>
<message><source>改为公开群</source><translation>改爲公開羣</translation></message>
<message><source>改为公开频道</source><translation>改爲公開頻道</translation></message>
<message><source>改为私有群</source><translation>改爲私有羣</translation></message>
<message><source>改为私有频道</source><translation>改爲私有頻道</translation></message>
<message><source>有频道链接，拿到链接或频道名片的人都能查看和加入</source><translation>有頻道鏈接，拿到鏈接或頻道名片的人都能查看和加入</translation></message>
<message><source>没有被移出的人</source><translation>沒有被移出的人</translation></message>
<message><source>没有频道链接，只有收到你邀请卡片的人才能加入</source><translation>沒有頻道鏈接，只有收到你邀請卡片的人才能加入</translation></message>
<message><source>私有群</source><translation>私有羣</translation></message>
<message><source>私有群邀请</source><translation>私有羣邀請</translation></message>
<message><source>私有群：没有群链接，只能由成员发邀请卡片</source><translation>私有羣：沒有羣鏈接，只能由成員發邀請卡片</translation></message>
<message><source>私有邀请卡片不能转发</source><translation>私有邀請卡片不能轉發</translation></message>
<message><source>私有频道邀请</source><translation>私有頻道邀請</translation></message>
<message><source>私有频道：没有链接，只能由你发邀请卡片</source><translation>私有頻道：沒有鏈接，只能由你發邀請卡片</translation></message>
<message><source>私有：没有链接，只有收到你邀请卡片的人能加入</source><translation>私有：沒有鏈接，只有收到你邀請卡片的人能加入</translation></message>
<message><source>等待对方加入</source><translation>等待對方加入</translation></message>
<message><source>网页上请发送 80 MB 以内的视频，更大的请用手机发送</source><translation>網頁上請發送 80 MB 以內的視頻，更大的請用手機發送</translation></message>
<message><source>群会换一个新链接，之前的链接、二维码和群名片都会失效。群里的成员不受影响。</source><translation>羣會換一個新鏈接，之前的鏈接、二維碼和羣名片都會失效。羣裡的成員不受影響。</translation></message>
<message><source>群类型</source><translation>羣類型</translation></message>
<message><source>群链接</source><translation>羣鏈接</translation></message>
<message><source>让之前发出的邀请卡片都失效</source><translation>讓之前發出的邀請卡片都失效</translation></message>
<message><source>该邀请已过期</source><translation>該邀請已過期</translation></message>
<message><source>还没有频道。点右上角加号可以新建频道。</source><translation>還沒有頻道。點右上角加號可以新建頻道。</translation></message>
<message><source>这个频道已被管理员禁言</source><translation>這個頻道已被管理員禁言</translation></message>
<message><source>这个频道已被管理员禁言，暂时不能发布</source><translation>這個頻道已被管理員禁言，暫時不能發佈</translation></message>
<message><source>这个频道已被管理员禁言，暂时不能发布、修改内容和资料。</source><translation>這個頻道已被管理員禁言，暫時不能發佈、修改內容和資料。</translation></message>
<message><source>这些人被移出了频道，不能再加入。允许之后，他们可以通过链接或你的邀请卡片重新加入。</source><translation>這些人被移出了頻道，不能再加入。允許之後，他們可以通過鏈接或你的邀請卡片重新加入。</translation></message>
<message><source>这张邀请卡片不是发给你的</source><translation>這張邀請卡片不是發給你的</translation></message>
<message><source>邀请你加入私有群</source><translation>邀請你加入私有羣</translation></message>
<message><source>邀请你加入私有频道</source><translation>邀請你加入私有頻道</translation></message>
<message><source>邀请太频繁，请稍后再试</source><translation>邀請太頻繁，請稍後再試</translation></message>
<message><source>邀请好友加入</source><translation>邀請好友加入</translation></message>
<message><source>重置邀请</source><translation>重置邀請</translation></message>
<message><source>频道会换一个新链接，之前的链接、二维码和频道名片都会失效。已经加入的订阅者不受影响。</source><translation>頻道會換一個新鏈接，之前的鏈接、二維碼和頻道名片都會失效。已經加入的訂閱者不受影響。</translation></message>
<message><source>频道链接还没准备好，请稍后再试</source><translation>頻道鏈接還沒準備好，請稍後再試</translation></message>
<message><source>「%s」会离开这个频道，之后也不能再加入，除非你在「已移出」里允许他。</source><translation>「%s」會離開這個頻道，之後也不能再加入，除非你在「已移出」裡允許他。</translation></message>
<message><source>这个浏览器不能使用麦克风</source><translation>這個瀏覽器不能使用麥克風</translation></message>
<message><source>这个浏览器不能录音</source><translation>這個瀏覽器不能錄音</translation></message>
<message><source>没有找到麦克风</source><translation>沒有找到麥克風</translation></message>
<message><source>麦克风正被别的程序占用</source><translation>麥克風正被別的程序佔用</translation></message>
<message><source>浏览器没有让声音播放，请再点一下</source><translation>瀏覽器沒有讓聲音播放，請再點一下</translation></message>
<message><source>这段语音放不了</source><translation>這段語音放不了</translation></message>
<message><source>最近聊天</source><translation>最近聊天</translation></message>
<message><source>好友和群</source><translation>好友和羣</translation></message>
<message><source>选择要发到的聊天</source><translation>選擇要發到的聊天</translation></message>
<message><source>发到「%s」</source><translation>發到「%s」</translation></message>
<message><source>私有邀请卡片只有发到的这个会话里的人能用来加入。</source><translation>私有邀請卡片只有發到的這個會話裡的人能用來加入。</translation></message>
<message><source>%s 位数字密码</source><translation>%s 位數字密碼</translation></message>
<message><source>4 位数字</source><translation>4 位數字</translation></message>
<message><source>6 位数字</source><translation>6 位數字</translation></message>
<message><source>两次输入的密码不一致，请重新设置</source><translation>兩次輸入的密碼不一致，請重新設置</translation></message>
<message><source>修改锁屏密码</source><translation>修改鎖屏密碼</translation></message>
<message><source>全部退出</source><translation>全部退出</translation></message>
<message><source>关闭后，打开 Mivora 不再需要密码，通知会重新显示消息内容。</source><translation>關閉後，打開 Mivora 不再需要密碼，通知會重新顯示消息內容。</translation></message>
<message><source>关闭锁屏密码</source><translation>關閉鎖屏密碼</translation></message>
<message><source>再输入一次</source><translation>再輸入一次</translation></message>
<message><source>密码不对，还可以试 %s 次</source><translation>密碼不對，還可以試 %s 次</translation></message>
<message><source>密码只保存在这台设备上，不会同步，换手机不会带过去。</source><translation>密碼只保存在這台設備上，不會同步，換電腦不會帶過去。</translation></message>
<message><source>已开启 · %s</source><translation>已開啟 · %s</translation></message>
<message><source>开启后，离开 Mivora 一段时间再回来，需要输入密码或用面容、指纹解锁。</source><translation>開啟後，離開 Mivora 一段時間再回來，需要輸入密碼或用面容、指紋解鎖。</translation></message>
<message><source>开启后，离开 Mivora 一段时间再回来，需要输入密码解锁。</source><translation>開啟後，離開 Mivora 一段時間再回來，需要輸入密碼解鎖。</translation></message>
<message><source>忘记密码只能退出这台设备上的全部账号，再重新登录。</source><translation>忘記密碼只能退出這台設備上的全部賬號，再重新登錄。</translation></message>
<message><source>忘记密码？</source><translation>忘記密碼？</translation></message>
<message><source>忘记锁屏密码？</source><translation>忘記鎖屏密碼？</translation></message>
<message><source>打开 Mivora 时需要输入密码</source><translation>打開 Mivora 時需要輸入密碼</translation></message>
<message><source>指纹或面部解锁</source><translation>指紋或面部解鎖</translation></message>
<message><source>有新消息</source><translation>有新消息</translation></message>
<message><source>正在退出所有账号…</source><translation>正在退出所有賬號…</translation></message>
<message><source>用%s解锁</source><translation>用%s解鎖</translation></message>
<message><source>确认是你本人</source><translation>確認是你本人</translation></message>
<message><source>离开 1 分钟后</source><translation>離開 1 分鐘後</translation></message>
<message><source>离开 30 分钟后</source><translation>離開 30 分鐘後</translation></message>
<message><source>离开 5 分钟后</source><translation>離開 5 分鐘後</translation></message>
<message><source>离开 Mivora（切到后台或别的应用）超过这个时间，回来时要输入密码。</source><translation>離開 Mivora（切到後台或別的應用）超過這個時間，回來時要輸入密碼。</translation></message>
<message><source>立即</source><translation>立即</translation></message>
<message><source>继续</source><translation>繼續</translation></message>
<message><source>自动锁定</source><translation>自動鎖定</translation></message>
<message><source>解锁 Mivora</source><translation>解鎖 Mivora</translation></message>
<message><source>解锁方式</source><translation>解鎖方式</translation></message>
<message><source>触控 ID</source><translation>觸控 ID</translation></message>
<message><source>设置锁屏密码</source><translation>設置鎖屏密碼</translation></message>
<message><source>输入密码</source><translation>輸入密碼</translation></message>
<message><source>输入当前密码</source><translation>輸入當前密碼</translation></message>
<message><source>输入新的 %s 位数字密码</source><translation>輸入新的 %s 位數字密碼</translation></message>
<message><source>输入锁屏密码</source><translation>輸入鎖屏密碼</translation></message>
<message><source>输错次数太多，请 %s 后再试</source><translation>輸錯次數太多，請 %s 後再試</translation></message>
<message><source>通知只显示发消息的人或群名，不显示消息内容。</source><translation>通知只顯示發消息的人或羣名，不顯示消息內容。</translation></message>
<message><source>锁屏后，通知只显示发消息的人或群名，不显示内容。密码只保存在这台设备上，不会同步到其他设备。</source><translation>鎖屏後，通知只顯示發消息的人或羣名，不顯示內容。密碼只保存在這台設備上，不會同步到其他設備。</translation></message>
<message><source>锁屏密码</source><translation>鎖屏密碼</translation></message>
<message><source>锁屏密码只保存在这台设备上，无法找回。继续的话会关闭锁屏密码，并清除本机记住的邮箱和缓存。</source><translation>鎖屏密碼只保存在這台設備上，無法找回。繼續的話會關閉鎖屏密碼，並清除本機記住的郵箱和緩存。</translation></message>
<message><source>锁屏密码只保存在这台设备上，无法找回。继续的话，这台设备上已登录的 %s 个账号会全部退出，并清除记住的邮箱、本机聊天记录和缓存，之后需要重新输入邮箱和密码登录。</source><translation>鎖屏密碼只儲存在這台裝置上，無法找回。繼續的話，這台裝置上已登入的 %s 個帳號會全部登出，並清除記住的信箱、本機聊天記錄和快取，之後需要重新輸入信箱和密碼登入。</translation></message>
<message><source>锁屏密码已开启</source><translation>鎖屏密碼已開啟</translation></message>
<message><source>面容 ID</source><translation>Face ID</translation></message>
<message><source>测试版改成独立的「Mivora 测试」App：单独的包名和图标，可以和正式版装在同一台设备上</source><translation>測試版改成獨立的「Mivora 測試」App：單獨的套件名稱和圖示，可以和正式版裝在同一台裝置上</translation></message>
<message><source>版本信息里显示这是测试服务还是正式服务</source><translation>版本資訊裡顯示這是測試服務還是正式服務</translation></message>
<message><source>协议条款改为在官网查看；协议更新后需要重新勾选同意；版本信息里可以看到协议版本</source><translation>協議條款改為在官網查看；協議更新後需要重新勾選同意；版本資訊裡可以看到協議版本</translation></message>
<message><source>更新用户协议和隐私政策</source><translation>更新使用者協議和隱私政策</translation></message>
<message><source>安装时「开机时自动启动」单独一项；关闭窗口后始终在托盘继续收消息，这一点不能关</source><translation>安裝時「開機時自動啟動」單獨一項；關閉視窗後始終在系統匣繼續收訊息，這一點不能關</translation></message>
<message><source>首个 Windows 版，功能和 Mac 版对齐；关闭窗口后留在托盘，继续收消息</source><translation>首個 Windows 版，功能和 Mac 版對齊；關閉視窗後留在系統匣，繼續收訊息</translation></message>
<message><source>系统通知带发送人头像，点通知直接打开会话；任务栏和托盘显示未读数</source><translation>系統通知帶傳送者頭像，點通知直接開啟對話；工作列和系統匣顯示未讀數</translation></message>
<message><source>拖文件到窗口发送、Ctrl+V 粘贴图片、复制图片和视频、另存为、语音消息、视频剪辑</source><translation>拖檔案到視窗傳送、Ctrl+V 貼上圖片、複製圖片和影片、另存新檔、語音訊息、影片剪輯</translation></message>
<message><source>锁屏密码可用 Windows Hello 解锁；安装时可选开机自动启动；新版本在应用内下载后自动安装</source><translation>鎖定密碼可用 Windows Hello 解鎖；安裝時可選開機自動啟動；新版本在 App 內下載後自動安裝</translation></message>
<message><source>%s 个会话 · %s 条未读</source><translation>%s 個會話 · %s 條未讀</translation></message>
<message><source>登录信息没能保存在这台电脑上，下次启动需要重新登录</source><translation>登入資訊沒能保存在這台電腦上，下次啟動需要重新登入</translation></message>
<message><source>钥匙环没有解锁，这台电脑记不住你的账号。请解锁钥匙环（还没有钥匙环就新建一个），然后再登录</source><translation>鑰匙圈沒有解鎖，這台電腦記不住你的帳號。請解鎖鑰匙圈（還沒有鑰匙圈就新建一個），然後再登入。</translation></message>
<message><source>这台电脑没有钥匙环服务，记不住你的账号。请安装并打开钥匙环，然后再登录</source><translation>這台電腦沒有鑰匙圈服務，記不住你的帳號。請安裝並開啟鑰匙圈，然後再登入。</translation></message>
<message><source>Mivora 没能启动：%s</source><translation>Mivora 沒能啟動：%s</translation></message>
<message><source>有 %s 条内容没能删除</source><translation>有 %s 條內容沒能刪除</translation></message>
<message><source>保存合集</source><translation>保存合集</translation></message>
<message><source>最多同时置顶 %s 条</source><translation>最多同時置頂 %s 條</translation></message>
<message><source>频道简介（可选）</source><translation>頻道簡介（可選）</translation></message>
<message><source>打不开这个链接</source><translation>打不開這個連結</translation></message>
<message><source>%s：</source><translation>%s：</translation></message>
<message><source>1 位成员</source><translation>1 位成員</translation></message>
<message><source>没有找到摄像头，可以从相册选择二维码图片</source><translation>沒有找到攝像頭，可以選擇二維碼圖片</translation></message>
<message><source>摄像头打不开：%s</source><translation>攝像頭打不開：%s</translation></message>
<message><source>1 位好友</source><translation>1 位好友</translation></message>
<message><source>这台设备没有系统的通知设置</source><translation>這台設備沒有系統的通知設定</translation></message>
<message><source>1 条消息</source><translation>1 條消息</translation></message>
<message><source>锁屏密码只保存在这台设备上，无法找回。继续的话，这台设备上已登录的 1 个账号会退出，并清除记住的邮箱、本机聊天记录和缓存，之后需要重新输入邮箱和密码登录。</source><translation>鎖屏密碼只儲存在這台裝置上，無法找回。繼續的話，這台裝置上已登入的 1 個帳號會登出，並清除記住的信箱、本機聊天記錄和快取，之後需要重新輸入信箱和密碼登入。</translation></message>
<message><source>密码不对，还可以试 1 次</source><translation>密碼不對，還可以試 1 次</translation></message>
<message><source>1 个文件正在下载</source><translation>1 個文件正在下載</translation></message>
<message><source>1 个文件</source><translation>1 個文件</translation></message>
<message><source>1 人</source><translation>1 人</translation></message>
<message><source>还剩 1 秒</source><translation>還剩 1 秒</translation></message>
<message><source>请 1 秒后再获取验证码</source><translation>請 1 秒後再獲取驗證碼</translation></message>
<message><source>有 1 条内容没能删除</source><translation>有 1 條內容沒能刪除</translation></message>
<message><source>、</source><translation>、</translation></message>
<message><source>二维码暂时无法显示</source><translation>二維碼暫時無法顯示</translation></message>
<message><source>图片不能超过 24 MB</source><translation>圖片不能超過 24 MB</translation></message>
<message><source>图片读不出来</source><translation>圖片讀不出來</translation></message>
<message><source>「%s」</source><translation>「%s」</translation></message>
<message><source>%s %s</source><translation>%s %s</translation></message>
<message><source>语音</source><comment>call kind</comment><translation>語音</translation></message>
<message><source>视频</source><comment>call kind</comment><translation>視頻</translation></message>
</context>
</TS>
