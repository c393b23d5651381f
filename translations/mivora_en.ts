<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>Mivora</name>
<message><source>对方会看不到你的画面。可以在「设置 → 隐私和安全性 → 摄像头」里打开「让桌面应用访问你的摄像头」。</source><translation>The other side won&apos;t see your video. You can turn on &quot;Let desktop apps access your camera&quot; in Settings → Privacy &amp; security → Camera.</translation></message>
<message><source>位置：设置 → 隐私和安全性 → 麦克风，打开「让桌面应用访问你的麦克风」。</source><translation>Where: Settings → Privacy &amp; security → Microphone, then turn on &quot;Let desktop apps access your microphone&quot;.</translation></message>
<message><source>点「安装」后 Mivora 会关闭，装好新版本后自动重新打开。</source><translation>Click Install: Mivora closes, installs the new version and opens again.</translation></message>
<message><source>%s 位订阅者</source><translation>%s subscribers</translation></message>
<message><source>1 位订阅者</source><translation>1 subscriber</translation></message>
<message><source>%s 加入</source><translation>Joined %s</translation></message>
<message><source>[频道] %s</source><translation>[Channel] %s</translation></message>
<message><source>「%s」会离开这个频道。公开频道他还能自己再加入。</source><translation>“%s” will be removed. They can join this public channel again on their own.</translation></message>
<message><source>「%s」会离开这个频道，需要你重新邀请才能回来。</source><translation>“%s” will be removed and can only come back with a new invite from you.</translation></message>
<message><source>上传太频繁，请稍后再试</source><translation>Too many uploads. Please try again later</translation></message>
<message><source>举报太频繁，请稍后再试</source><translation>Too many reports. Please try again later</translation></message>
<message><source>举报这条内容</source><translation>Report this post</translation></message>
<message><source>之前发出去的邀请和链接都会失效，已经加入的订阅者不受影响。</source><translation>Invites and links sent earlier will stop working. Subscribers who already joined are not affected.</translation></message>
<message><source>你创建的频道已经太多了</source><translation>You&apos;ve created too many channels</translation></message>
<message><source>你已不在这个频道里</source><translation>You&apos;re no longer in this channel</translation></message>
<message><source>允许表情回应</source><translation>Allow reactions</translation></message>
<message><source>允许转发和保存</source><translation>Allow forwarding and saving</translation></message>
<message><source>公开频道</source><translation>Public channel</translation></message>
<message><source>公开频道：拿到频道名片的人都能查看和加入</source><translation>Public channel: anyone with the channel card can view and join</translation></message>
<message><source>公开：拿到频道名片的人都能查看和加入</source><translation>Public: anyone with the channel card can view and join</translation></message>
<message><source>关闭后订阅者不能转发、复制、保存频道里的内容</source><translation>When off, subscribers can&apos;t forward, copy or save the channel&apos;s posts</translation></message>
<message><source>内容不能是空的</source><translation>Content can&apos;t be empty</translation></message>
<message><source>分享频道</source><translation>Share channel</translation></message>
<message><source>删除后所有订阅者都看不到。</source><translation>Once deleted, no subscriber can see it.</translation></message>
<message><source>删除后所有订阅者都看不到这个频道和里面的内容。</source><translation>Once deleted, no subscriber can see this channel or its posts.</translation></message>
<message><source>删除这 %s 条内容？</source><translation>Delete these %s posts?</translation></message>
<message><source>删除这条内容？</source><translation>Delete this post?</translation></message>
<message><source>删除频道</source><translation>Delete channel</translation></message>
<message><source>加入频道</source><translation>Join channel</translation></message>
<message><source>加入频道后才能这样做</source><translation>Join the channel to do this</translation></message>
<message><source>加载更多</source><translation>Load more</translation></message>
<message><source>博主不允许转发这个频道的内容</source><translation>The owner doesn&apos;t allow forwarding this channel&apos;s posts</translation></message>
<message><source>博主不能退订自己的频道，可以删除频道</source><translation>The owner can&apos;t unsubscribe from their own channel, but can delete it</translation></message>
<message><source>博主关闭了表情回应</source><translation>The owner turned off reactions</translation></message>
<message><source>参数不对</source><translation>Invalid parameters</translation></message>
<message><source>发出超过 1 小时，不能再修改</source><translation>Sent more than 1 hour ago, can no longer be edited</translation></message>
<message><source>发布到频道…</source><translation>Post to channel…</translation></message>
<message><source>发给好友或群，对方点开就能加入</source><translation>Send it to a friend or group; they can join with one click</translation></message>
<message><source>只有你能看到谁订阅了</source><translation>Only you can see who subscribed</translation></message>
<message><source>只有你能看到这个列表。订阅者之间互相看不到，也不知道频道是谁创建的。</source><translation>Only you can see this list. Subscribers can&apos;t see each other or who created the channel.</translation></message>
<message><source>只有博主可以删除频道里的内容</source><translation>Only the owner can delete posts in the channel</translation></message>
<message><source>只有博主可以发内容</source><translation>Only the owner can post</translation></message>
<message><source>只有博主可以这样做</source><translation>Only the owner can do this</translation></message>
<message><source>只有收到你邀请的人才能查看和加入</source><translation>Only people you invite can view and join</translation></message>
<message><source>名称和简介</source><translation>Name and description</translation></message>
<message><source>头像没有上传成功，可以在频道资料里再换</source><translation>The photo didn&apos;t upload. You can change it later in the channel info</translation></message>
<message><source>已加入频道</source><translation>Joined the channel</translation></message>
<message><source>已加入，点开查看</source><translation>Joined. Click to view</translation></message>
<message><source>已发送到 %s</source><translation>Sent to %s</translation></message>
<message><source>已改为公开频道</source><translation>Changed to a public channel</translation></message>
<message><source>已改为私有频道</source><translation>Changed to a private channel</translation></message>
<message><source>已移出频道</source><translation>Removed from the channel</translation></message>
<message><source>已退订</source><translation>Unsubscribed</translation></message>
<message><source>已重置，旧的邀请已失效</source><translation>Reset. Old invites no longer work</translation></message>
<message><source>把频道「%s」发给「%s」？</source><translation>Send channel “%s” to “%s”?</translation></message>
<message><source>拿到频道名片的人都能查看和加入</source><translation>Anyone with the channel card can view and join</translation></message>
<message><source>文件没有上传好，请重新发送</source><translation>The file didn&apos;t finish uploading. Please send it again</translation></message>
<message><source>新建频道</source><translation>New channel</translation></message>
<message><source>有新内容时不响铃、不弹通知</source><translation>No sound or notifications for new posts</translation></message>
<message><source>查看频道</source><translation>View channel</translation></message>
<message><source>私有频道</source><translation>Private channel</translation></message>
<message><source>私有频道只有博主可以邀请</source><translation>Only the owner can invite to a private channel</translation></message>
<message><source>私有频道：只有收到你邀请的人才能查看和加入</source><translation>Private channel: only people you invite can view and join</translation></message>
<message><source>私有：只有收到你邀请的人才能查看和加入</source><translation>Private: only people you invite can view and join</translation></message>
<message><source>移出</source><translation>Remove</translation></message>
<message><source>移出频道</source><translation>Remove from channel</translation></message>
<message><source>简介</source><translation>Description</translation></message>
<message><source>简介（可不填）</source><translation>Description (optional)</translation></message>
<message><source>订阅者</source><translation>Subscribers</translation></message>
<message><source>订阅者 %s</source><translation>Subscribers %s</translation></message>
<message><source>订阅者可以给内容点表情，只显示数量，不显示是谁</source><translation>Subscribers can react to posts; only the count is shown, not who</translation></message>
<message><source>让之前发出去的邀请失效</source><translation>Make earlier invites stop working</translation></message>
<message><source>请填写频道名称</source><translation>Please enter a channel name</translation></message>
<message><source>还没有订阅者</source><translation>No subscribers yet</translation></message>
<message><source>这个频道不存在或已被删除</source><translation>This channel doesn&apos;t exist or was deleted</translation></message>
<message><source>这个频道已被博主删除</source><translation>The owner deleted this channel</translation></message>
<message><source>这是私有频道，退订后需要博主重新邀请才能回来。</source><translation>This is a private channel. After unsubscribing, you need a new invite from the owner to come back.</translation></message>
<message><source>这是私有频道，需要博主的邀请才能查看</source><translation>This is a private channel. You need an invite from the owner to view it</translation></message>
<message><source>这条内容已经被删除</source><translation>This post was deleted</translation></message>
<message><source>退订</source><translation>Unsubscribe</translation></message>
<message><source>退订后不再收到这个频道的内容。</source><translation>After unsubscribing you&apos;ll no longer get this channel&apos;s posts.</translation></message>
<message><source>退订频道</source><translation>Unsubscribe from channel</translation></message>
<message><source>邀请你订阅频道</source><translation>Invites you to subscribe to a channel</translation></message>
<message><source>邀请已失效</source><translation>The invite has expired</translation></message>
<message><source>邀请链接</source><translation>Invite link</translation></message>
<message><source>重置</source><translation>Reset</translation></message>
<message><source>重置邀请链接</source><translation>Reset invite link</translation></message>
<message><source>链接已复制</source><translation>Link copied</translation></message>
<message><source>频道名片</source><translation>Channel card</translation></message>
<message><source>频道名称</source><translation>Channel name</translation></message>
<message><source>频道头像</source><translation>Channel photo</translation></message>
<message><source>频道已创建</source><translation>Channel created</translation></message>
<message><source>频道已删除</source><translation>Channel deleted</translation></message>
<message><source>频道类型</source><translation>Channel type</translation></message>
<message><source>频道资料</source><translation>Channel info</translation></message>
<message><source>频道里只有你能发内容，订阅者不能回复。订阅者看不到彼此，也看不到这个频道是谁创建的。</source><translation>Only you can post in the channel; subscribers can&apos;t reply. Subscribers can&apos;t see each other or who created the channel.</translation></message>
<message><source>频道链接</source><translation>Channel link</translation></message>
<message><source>浏览器已阻止通知，收不到新消息提醒。</source><translation>The browser is blocking notifications, so you won&apos;t be alerted to new messages.</translation></message>
<message><source>通知已关闭，收不到新消息提醒。</source><translation>Notifications are off, so you won&apos;t be alerted to new messages.</translation></message>
<message><source>开启通知，及时收到新消息。</source><translation>Turn on notifications to get new messages right away.</translation></message>
<message><source>怎么开启</source><translation>How to turn on</translation></message>
<message><source>系统已关闭 Mivora 的通知</source><translation>Notifications for Mivora are off in system settings</translation></message>
<message><source>系统通知还没开启</source><translation>System notifications aren&apos;t on yet</translation></message>
<message><source>点「去设置」，打开「允许通知」。</source><translation>Click &quot;Go to settings&quot; and turn on &quot;Allow notifications&quot;.</translation></message>
<message><source>开启后，不在 Mivora 里也能收到新消息通知。</source><translation>When on, you&apos;ll get new message notifications even outside Mivora.</translation></message>
<message><source>复制视频</source><translation>Copy video</translation></message>
<message><source>复制图片</source><translation>Copy image</translation></message>
<message><source>视频已复制，可以粘贴到任何会话</source><translation>Video copied. You can paste it into any chat</translation></message>
<message><source>图片已复制，可以粘贴到任何会话</source><translation>Image copied. You can paste it into any chat</translation></message>
<message><source>这台设备还不能复制图片和视频</source><translation>This device can&apos;t copy images and videos yet</translation></message>
<message><source>复制失败</source><translation>Copy failed</translation></message>
<message><source>网页版只能复制图片</source><translation>The web version can only copy images</translation></message>
<message><source>这张名片已失效</source><translation>This card is no longer valid</translation></message>
<message><source>主题</source><translation>Subject</translation></message>
<message><source>公司</source><translation>Company</translation></message>
<message><source>内容</source><translation>Content</translation></message>
<message><source>加密方式</source><translation>Security</translation></message>
<message><source>号码</source><translation>Number</translation></message>
<message><source>图片里没有找到二维码</source><translation>No QR code found in the image</translation></message>
<message><source>地理位置</source><translation>Location</translation></message>
<message><source>复制链接</source><translation>Copy link</translation></message>
<message><source>姓名</source><translation>Name</translation></message>
<message><source>对准二维码</source><translation>Align the QR code in the frame</translation></message>
<message><source>收件人</source><translation>To</translation></message>
<message><source>文字</source><translation>Text</translation></message>
<message><source>无密码</source><translation>No password</translation></message>
<message><source>是</source><translation>Yes</translation></message>
<message><source>用浏览器打开</source><translation>Open in browser</translation></message>
<message><source>电子邮件</source><translation>Email</translation></message>
<message><source>电话</source><translation>Phone</translation></message>
<message><source>电话号码</source><translation>Phone number</translation></message>
<message><source>短信</source><translation>SMS</translation></message>
<message><source>经纬度</source><translation>Coordinates</translation></message>
<message><source>网址</source><translation>URL</translation></message>
<message><source>网络名称</source><translation>Network name</translation></message>
<message><source>联系人</source><translation>Contact</translation></message>
<message><source>这不是 Mivora 的二维码，下面是它的内容。</source><translation>This isn&apos;t a Mivora QR code. Its content is shown below.</translation></message>
<message><source>这是外部网站，要用浏览器打开。请确认来源可靠，不要在陌生网页输入账号、密码、验证码或付款信息。</source><translation>This is an external website and opens in your browser. Make sure you trust it, and never enter your account, password, verification code or payment details on an unfamiliar page.</translation></message>
<message><source>隐藏网络</source><translation>Hidden network</translation></message>
<message><source>开启浏览器通知，网页不在前面时也能收到新消息。</source><translation>Turn on browser notifications to get new messages even when the page isn&apos;t in front.</translation></message>
<message><source>浏览器已阻止通知</source><translation>The browser is blocking notifications</translation></message>
<message><source>浏览器通知还没开启</source><translation>Browser notifications aren&apos;t on yet</translation></message>
<message><source>点地址栏左边的网站设置图标，把「通知」改成允许，再刷新页面。</source><translation>Click the site settings icon at the left of the address bar, set &quot;Notifications&quot; to Allow, then reload the page.</translation></message>
<message><source>开启后，网页不在前面时也能收到新消息通知。</source><translation>When on, you&apos;ll get new message notifications even when the page isn&apos;t in front.</translation></message>
<message><source>上一个</source><translation>Previous</translation></message>
<message><source>下一个</source><translation>Next</translation></message>
<message><source>已保存</source><translation>Saved</translation></message>
<message><source>已保存 %s 个</source><translation>Saved %s</translation></message>
<message><source>界面大小</source><translation>Interface size</translation></message>
<message><source>%s（默认）</source><translation>%s (default)</translation></message>
<message><source>稍后</source><translation>Later</translation></message>
<message><source>安装</source><translation>Install</translation></message>
<message><source>新版本已下载</source><translation>New version downloaded</translation></message>
<message><source>正在下载新版本 %s%</source><translation>Downloading update %s%</translation></message>
<message><source>点「安装」后 Mivora 会退出并打开安装窗口。把 Mivora 拖到「应用程序」文件夹，提示已存在时选「替换」，再打开 Mivora 即可。</source><translation>Click Install: Mivora quits and opens the installer window. Drag Mivora to the Applications folder, choose Replace if asked, then open Mivora again.</translation></message>
<message><source>对方会看不到你的画面。可以在「系统设置 → 隐私与安全性 → 相机」里打开 Mivora。</source><translation>The other side won&apos;t see your video. You can turn on Mivora in System Settings → Privacy &amp; Security → Camera.</translation></message>
<message><source>位置：系统设置 → 隐私与安全性 → 麦克风，打开 Mivora。</source><translation>Where: System Settings → Privacy &amp; Security → Microphone, then turn on Mivora.</translation></message>
<message><source>录语音要用麦克风。请在系统设置里允许 Mivora 使用麦克风。</source><translation>Voice messages need the microphone. Please allow Mivora to use the microphone in System Settings.</translation></message>
<message><source>松手即可发送</source><translation>Release to send</translation></message>
<message><source>电脑客户端的文字稍大一点</source><translation>Slightly larger text in the desktop app</translation></message>
<message><source>电脑客户端整体放大到大约 1.2 倍</source><translation>The desktop app is scaled up to about 1.2×</translation></message>
<message><source>Mac 上拖进文件、粘贴图片和视频会进入发送预览</source><translation>On Mac, dropped files and pasted images and videos open a send preview</translation></message>
<message><source>Mac 上把文件拖进对话、粘贴图片和视频，会进入发送预览</source><translation>On Mac, dragging files into a chat and pasting images and videos opens a send preview</translation></message>
<message><source>电脑和电脑网页可以把文件拖进对话，松手后先预览再发送</source><translation>On desktop and desktop web, drag files into a chat and preview them before sending</translation></message>
<message><source>复制的图片和视频可以粘贴到对话框，同样先预览</source><translation>Copied images and videos can be pasted into the message box, with the same preview</translation></message>
<message><source>网页上的视频不再误报打不开，点一下就能播放</source><translation>Videos on the web no longer wrongly fail to open; one tap plays them</translation></message>
<message><source>电脑上打开图片和视频先留着工具栏，画面避开上下横条</source><translation>On desktop, opened images and videos keep the toolbar, and the picture avoids the top and bottom bars</translation></message>
<message><source>Mac 上回车直接发送，Shift 加回车换行</source><translation>On Mac, Return sends and Shift+Return adds a new line</translation></message>
<message><source>需要下载新版本</source><translation>Update required</translation></message>
<message><source>这个版本太旧，需要重新下载才能继续使用。</source><translation>This version is too old. Download the new version to keep using it.</translation></message>
<message><source>当前版本</source><translation>Current version</translation></message>
<message><source>最新版本</source><translation>Latest version</translation></message>
<message><source>下载新版本</source><translation>Download new version</translation></message>
<message><source>版本 %s</source><translation>Version %s</translation></message>
<message><source>修好了图片打不开、验证码发不出去</source><translation>Fixed images not opening and verification codes not sending</translation></message>
<message><source>通信改为加密连接；新设备登录要验证码</source><translation>Connections are now encrypted; signing in on a new device needs a verification code</translation></message>
<message><source>a.b 变了就必须下载新版本，c 的优化可以先不更</source><translation>A change in a.b requires downloading the new version; c updates can wait</translation></message>
<message><source>新设备登录这个账号时，要先填邮箱验证码</source><translation>Signing in to this account on a new device requires an email verification code first</translation></message>
<message><source>新设备需要邮箱验证码</source><translation>New devices need an email verification code</translation></message>
<message><source>自定义 ID 可以随时改，清空后别人也能用这个 ID</source><translation>Your custom ID can be changed at any time; once cleared, others can use that ID</translation></message>
<message><source>新设备登录</source><translation>New device sign-in</translation></message>
<message><source>这台设备第一次登录这个账号，需要邮箱验证码。</source><translation>This is the first time this device signs in to this account, so an email verification code is needed.</translation></message>
<message><source>点 ID 可以修改。设置后别人看到的就是这个。</source><translation>Click the ID to change it. Once set, this is what others see.</translation></message>
<message><source>4 到 16 位英文或数字。清空后别人看到固定数字 ID，这个自定义 ID 其他人也可以再用。</source><translation>4 to 16 letters or digits. If cleared, others see your fixed numeric ID, and this custom ID can be used by someone else.</translation></message>
<message><source>换设备登录会带上最近聊天和收藏夹</source><translation>Signing in on a new device brings your recent chats and Saved Messages</translation></message>
<message><source>消息时间按你的时区显示；官方公告第一条已改到正确时间</source><translation>Message times follow your time zone; the first official announcement now shows the right time</translation></message>
<message><source>自定义 ID 设置成功后不再误报连不上；资料页只显示一个 ID</source><translation>Setting a custom ID no longer wrongly reports a connection failure; the profile shows just one ID</translation></message>
<message><source>未同意的好友申请里，对方改了 ID 会跟着变</source><translation>In pending friend requests, the ID updates when the other person changes it</translation></message>
<message><source>可以设置自定义 ID，别人看到的就是这个；加号里可以扫一扫，资料页能出示和保存二维码</source><translation>You can set a custom ID that others see; scan from the plus menu, and show and save your QR code on the profile</translation></message>
<message><source>版本信息里可以访问官网</source><translation>Visit the website from the version info</translation></message>
<message><source>访问官网</source><translation>Visit website</translation></message>
<message><source>自定义 ID</source><translation>Custom ID</translation></message>
<message><source>自定义 ID 只能用 4 到 16 位英文或数字</source><translation>A custom ID can only be 4 to 16 letters or digits</translation></message>
<message><source>自定义 ID 一天只能改一次</source><translation>A custom ID can only be changed once a day</translation></message>
<message><source>该ID无法使用，请更换其他</source><translation>This ID can&apos;t be used. Please choose another</translation></message>
<message><source>未设置。设置后别人看到的就是这个 ID。</source><translation>Not set. Once set, others see this ID.</translation></message>
<message><source>已清除自定义 ID，别人将看到固定数字 ID</source><translation>Custom ID cleared. Others will see your fixed numeric ID</translation></message>
<message><source>自定义 ID 已更新</source><translation>Custom ID updated</translation></message>
<message><source>点右侧修改。设置后别人看到的就是这个。一天只能改一次。</source><translation>Click on the right to change it. Once set, this is what others see. It can be changed once a day.</translation></message>
<message><source>4 到 16 位英文或数字。这个 ID 别人用过就不能再设。一天只能改一次。清空后别人看到的是固定数字 ID。</source><translation>4 to 16 letters or digits. An ID someone has used can&apos;t be set. It can be changed once a day. If cleared, others see your fixed numeric ID.</translation></message>
<message><source>固定数字 ID</source><translation>Fixed numeric ID</translation></message>
<message><source>二维码</source><translation>QR code</translation></message>
<message><source>扫一扫</source><translation>Scan</translation></message>
<message><source>对准 Mivora 二维码</source><translation>Align the Mivora QR code in the frame</translation></message>
<message><source>该二维码不能识别</source><translation>This QR code can&apos;t be recognised</translation></message>
<message><source>保存到手机</source><translation>Save to Pictures</translation></message>
<message><source>已保存到相册</source><translation>Saved to Pictures</translation></message>
<message><source>保存没有成功</source><translation>Couldn&apos;t save</translation></message>
<message><source>网页版请截图保存</source><translation>On the web version, please take a screenshot to save it</translation></message>
<message><source>遇到异常操作时提示「服务器繁忙，请稍后操作」</source><translation>Unusual activity now shows &quot;Server busy, please try again later&quot;</translation></message>
<message><source>服务器繁忙，请稍后操作</source><translation>Server busy, please try again later</translation></message>
<message><source>同一账号最多 5 台设备同时在线、都能收到消息，两台同类设备不再互相顶下线；第 6 台登录时，最早登录的那台退出</source><translation>One account can be online on up to 5 devices at once, all receiving messages, and two devices of the same type no longer sign each other out; when a 6th signs in, the earliest one is signed out</translation></message>
<message><source>折叠外屏右侧改成 Safari 式：顶部返回，底部一键朋友圈、最近会话和切换账号，所有页面都不再伸进状态栏</source><translation>The right side of the folded cover screen now works like Safari: Back at the top, one-tap Moments, Recent Chats and account switching at the bottom, and no page reaches into the status bar any more</translation></message>
<message><source>手机横屏时，内容避开刘海和灵动岛</source><translation>In landscape on phones, content avoids the notch and Dynamic Island</translation></message>
<message><source>版本信息里可以打开隐私政策、用户协议和技术支持</source><translation>The version info can open the Privacy Policy, Terms of Service and Support</translation></message>
<message><source>返回</source><translation>Back</translation></message>
<message><source>最近会话</source><translation>Recent Chats</translation></message>
<message><source>全部聊天</source><translation>All Chats</translation></message>
<message><source>还没有会话</source><translation>No chats yet</translation></message>
<message><source>隐私政策</source><translation>Privacy Policy</translation></message>
<message><source>技术支持</source><translation>Support</translation></message>
<message><source>没有其他设备登录这个账号。最多 %s 台设备可以同时在线，消息都会收到。</source><translation>No other devices are signed in. Up to %s devices can be online at the same time, and all of them receive messages.</translation></message>
<message><source>同一账号最多同时登录 %s 台设备。第 %s 台登录时，最早登录的那台会退出。</source><translation>One account can be signed in on up to %s devices. When device number %s signs in, the earliest one is signed out.</translation></message>
<message><source>这个账号最多同时登录 %s 台设备。有新设备登录，这台最早登录的设备已退出。</source><translation>This account can be signed in on up to %s devices. A new device signed in, so this one, the earliest, was signed out.</translation></message>
<message><source>折叠外屏像 Safari 一样，右侧一列放返回和加号，搜索和消息时间不再被挡住</source><translation>The folded cover screen works like Safari, with Back and Add in a column on the right; search and message times are no longer covered</translation></message>
<message><source>打开 iPhone Duo 和安卓折叠屏时，聊天列表和对话分在折缝两边，按钮不会压在折缝上</source><translation>On iPhone Duo and Android foldables, the chat list and the conversation sit on either side of the fold, and no button lies on the fold</translation></message>
<message><source>合上后还在刚才的对话里，不会突然跳回列表</source><translation>After folding, you stay in the same chat instead of jumping back to the list</translation></message>
<message><source>连接中…</source><translation>Connecting…</translation></message>
<message><source>收取中…</source><translation>Receiving…</translation></message>
<message><source>点按重新连接</source><translation>Tap to reconnect</translation></message>
<message><source>掉线后自动重新连接：回到 App、网络恢复、切换 Wi-Fi 和流量时马上重连</source><translation>Reconnects automatically after dropping: right away when you return to the app, the network comes back, or you switch between Wi-Fi and mobile data</translation></message>
<message><source>连接中、收取消息时会转圈；一直连不上时显示「网络异常」，点一下立刻重试</source><translation>A spinner shows while connecting and receiving; if it can&apos;t connect, &quot;Network error&quot; appears and one tap retries at once</translation></message>
<message><source>聊天页标题下方也会显示连接状态</source><translation>The connection status also shows under the chat title</translation></message>
<message><source>键盘</source><translation>Keyboard</translation></message>
<message><source>表情</source><translation>Emoji</translation></message>
<message><source>[朋友圈] %s：%s</source><translation>[Moments] %s: %s</translation></message>
<message><source>查看 TA 的朋友圈</source><translation>View their Moments</translation></message>
<message><source>调整封面</source><translation>Adjust cover</translation></message>
<message><source>使用</source><translation>Use</translation></message>
<message><source>拖动、双指缩放调整位置。上面就是朋友们看到的样子。</source><translation>Drag and pinch to adjust. This is how your friends will see it.</translation></message>
<message><source>评论和发朋友圈都可以加表情</source><translation>Comments and Moments posts can include emoji</translation></message>
<message><source>换封面可以拖动、缩放，先看效果再用</source><translation>When changing the cover you can drag and zoom, and preview before using it</translation></message>
<message><source>点朋友圈的文字或空白处，进入这一条的详情；自己的朋友圈可以在菜单里删除</source><translation>Tap the text or empty space of a Moments post to open its details; delete your own posts from the menu</translation></message>
<message><source>转发到聊天的朋友圈显示成卡片，点卡片可以看作者的朋友圈</source><translation>Moments posts forwarded to a chat show as cards; tap the card to see the author&apos;s Moments</translation></message>
<message><source>「好友」页顺序调整为：官方公告、收藏夹、朋友圈、新的朋友、群聊</source><translation>The Friends page order is now: Official Announcements, Saved Messages, Moments, New Friends, Group Chats</translation></message>
<message><source>修复第二次发朋友圈时预览图片闪出上一条的图片</source><translation>Fixed the preview flashing the previous post&apos;s images when posting Moments a second time</translation></message>
<message><source>内容不符合要求</source><translation>This content isn&apos;t allowed</translation></message>
<message><source>这条朋友圈已经看不到了</source><translation>This Moments post is no longer available</translation></message>
<message><source>只有好友才能点赞和评论</source><translation>Only friends can like and comment</translation></message>
<message><source>操作太频繁，请稍后再试</source><translation>Too many attempts. Please try again later</translation></message>
<message><source>来自朋友圈</source><translation>From Moments</translation></message>
<message><source>朋友圈</source><translation>Moments</translation></message>
<message><source>不让他（她）看我的朋友圈</source><translation>Hide my Moments from them</translation></message>
<message><source>不看他（她）的朋友圈</source><translation>Hide their Moments</translation></message>
<message><source>他（她）看不到你的朋友圈了</source><translation>They can no longer see your Moments</translation></message>
<message><source>他（她）可以看你的朋友圈了</source><translation>They can see your Moments now</translation></message>
<message><source>不再看他（她）的朋友圈</source><translation>You&apos;ll no longer see their Moments</translation></message>
<message><source>会看到他（她）的朋友圈</source><translation>You&apos;ll see their Moments</translation></message>
<message><source>朋友圈权限</source><translation>Moments privacy</translation></message>
<message><source>朋友圈暂时打不开，请稍后再试</source><translation>Moments can&apos;t be opened right now. Please try again later</translation></message>
<message><source>私密</source><translation>Private</translation></message>
<message><source>部分可见</source><translation>Share with</translation></message>
<message><source>不给谁看</source><translation>Don&apos;t share with</translation></message>
<message><source>公开</source><translation>Public</translation></message>
<message><source>从相册选择</source><translation>Choose a picture</translation></message>
<message><source>拍视频</source><translation>Record video</translation></message>
<message><source>图片和视频不能一起发，视频一次只能发一个</source><translation>Photos and videos can&apos;t be posted together, and only one video at a time</translation></message>
<message><source>最多 %s 张图片</source><translation>Up to %s photos</translation></message>
<message><source>网页上暂时不能发视频朋友圈，请在手机上发</source><translation>Video posts aren&apos;t available on the web yet. Please post from your phone</translation></message>
<message><source>这个视频打不开</source><translation>This video can&apos;t be opened</translation></message>
<message><source>视频不能超过 %s 秒</source><translation>Videos can be at most %s seconds</translation></message>
<message><source>视频不能超过 %s 秒，先剪一下</source><translation>Videos can be at most %s seconds. Trim it first</translation></message>
<message><source>不发了？</source><translation>Discard post?</translation></message>
<message><source>写好的内容不会保留。</source><translation>What you&apos;ve written won&apos;t be kept.</translation></message>
<message><source>不发了</source><translation>Discard</translation></message>
<message><source>私密的朋友圈不能提醒别人看</source><translation>Private Moments can&apos;t remind anyone</translation></message>
<message><source>提醒谁看</source><translation>Remind</translation></message>
<message><source>先选择可以看的朋友</source><translation>Choose who can see it first</translation></message>
<message><source>发朋友圈</source><translation>Post to Moments</translation></message>
<message><source>发表</source><translation>Post</translation></message>
<message><source>这一刻的想法…</source><translation>What&apos;s on your mind…</translation></message>
<message><source>谁可以看</source><translation>Who can see</translation></message>
<message><source>选择可以看的朋友</source><translation>Choose friends who can see</translation></message>
<message><source>选择不给谁看</source><translation>Choose who can&apos;t see</translation></message>
<message><source>从标签选择</source><translation>Choose from tags</translation></message>
<message><source>从好友里选择</source><translation>Choose from friends</translation></message>
<message><source>管理标签</source><translation>Manage tags</translation></message>
<message><source>所有朋友可见</source><translation>All friends</translation></message>
<message><source>选中的朋友可见</source><translation>Selected friends can see</translation></message>
<message><source>选中的朋友不可见</source><translation>Hidden from selected friends</translation></message>
<message><source>非朋友只能看到你公开的最近十条朋友圈，可以在「朋友圈设置」里关掉。</source><translation>People who aren&apos;t friends can only see your 10 most recent public Moments posts. You can turn this off in Moments Settings.</translation></message>
<message><source>最多选 %s 人</source><translation>Up to %s people</translation></message>
<message><source>完成(%s)</source><translation>Done (%s)</translation></message>
<message><source>还没有好友</source><translation>No friends yet</translation></message>
<message><source>发送失败，点一下重试</source><translation>Failed to send. Click to retry</translation></message>
<message><source>刚刚</source><translation>Just now</translation></message>
<message><source>%s 分钟前</source><translation>%s min ago</translation></message>
<message><source>%s 小时前</source><translation>%s h ago</translation></message>
<message><source>%s 天前</source><translation>%s days ago</translation></message>
<message><source>最近三天</source><translation>Last 3 days</translation></message>
<message><source>最近一个月</source><translation>Last month</translation></message>
<message><source>最近半年</source><translation>Last 6 months</translation></message>
<message><source>全部</source><translation>All</translation></message>
<message><source>朋友圈设置</source><translation>Moments settings</translation></message>
<message><source>重试</source><translation>Retry</translation></message>
<message><source>评论</source><translation>Comment</translation></message>
<message><source>没有更多了</source><translation>No more</translation></message>
<message><source>发朋友圈（长按只发文字）</source><translation>Post to Moments (long-press for text only)</translation></message>
<message><source>消息</source><translation>Messages</translation></message>
<message><source>1 条新消息</source><translation>1 new notification</translation></message>
<message><source>%s 回复 %s：</source><translation>%s replied to %s: </translation></message>
<message><source>%s 条新消息</source><translation>%s new notifications</translation></message>
<message><source>朋友们发的朋友圈会出现在这里。点右上角的相机发第一条，长按相机可以只发文字。</source><translation>Your friends&apos; Moments will appear here. Click the camera at the top right to post your first one, or long-press it to post text only.</translation></message>
<message><source>非朋友最多显示最近十条朋友圈</source><translation>Non-friends see at most your 10 most recent posts</translation></message>
<message><source>朋友仅展示%s的朋友圈</source><translation>Showing posts from: %s</translation></message>
<message><source>我的朋友圈</source><translation>My Moments</translation></message>
<message><source>还没有发过朋友圈。点右上角的相机发第一条。</source><translation>You haven&apos;t posted any Moments yet. Click the camera at the top right to post your first one.</translation></message>
<message><source>没有可以看的朋友圈</source><translation>No Moments you can see</translation></message>
<message><source>这条朋友圈已经删除</source><translation>This Moments post was deleted</translation></message>
<message><source>详情</source><translation>Details</translation></message>
<message><source>写评论…</source><translation>Write a comment…</translation></message>
<message><source>回复了你：%s</source><translation>Replied: %s</translation></message>
<message><source>提到了你</source><translation>Mentioned you</translation></message>
<message><source>朋友给你点赞、评论或提到你，会出现在这里</source><translation>When friends like, comment on or mention you, it shows up here</translation></message>
<message><source>已删除</source><translation>Deleted</translation></message>
<message><source>允许朋友查看朋友圈的范围</source><translation>How much of your Moments friends can see</translation></message>
<message><source>对所有人生效，你自己始终能看到全部。</source><translation>Applies to everyone; you can always see all of your own.</translation></message>
<message><source>不让他（她）看</source><translation>Hide from them</translation></message>
<message><source>这些朋友看不到你的朋友圈</source><translation>These friends can&apos;t see your Moments</translation></message>
<message><source>不看他（她）</source><translation>Hide theirs</translation></message>
<message><source>他们的朋友圈不会出现在你的朋友圈里</source><translation>Their Moments won&apos;t appear in your feed</translation></message>
<message><source>允许陌生人查看十条朋友圈</source><translation>Let strangers see 10 Moments posts</translation></message>
<message><source>不是朋友的人，只能看到你公开的最近十条</source><translation>People who aren&apos;t friends can only see your 10 most recent public posts</translation></message>
<message><source>标签</source><translation>Tags</translation></message>
<message><source>发朋友圈时，可以按标签选择谁能看</source><translation>When posting Moments, you can choose who can see by tag</translation></message>
<message><source>还没有人。点右上角「添加」，选中的朋友就看不到你的朋友圈。</source><translation>No one yet. Click &quot;Add&quot; at the top right; the friends you pick won&apos;t see your Moments.</translation></message>
<message><source>还没有人。点右上角「添加」，选中朋友的朋友圈不会出现在你的朋友圈里。</source><translation>No one yet. Click &quot;Add&quot; at the top right; the Moments of the friends you pick won&apos;t appear in your feed.</translation></message>
<message><source>还没有标签。点右上角「新建」，把朋友分组，发朋友圈时可以按标签选择谁能看。</source><translation>No tags yet. Click &quot;New&quot; at the top right to group your friends, then choose who can see by tag when you post.</translation></message>
<message><source>选择成员</source><translation>Select members</translation></message>
<message><source>先给标签起个名字</source><translation>Give the tag a name first</translation></message>
<message><source>删除标签「%s」？</source><translation>Delete tag &quot;%s&quot;?</translation></message>
<message><source>只删除标签，不会影响好友关系。</source><translation>Only the tag is deleted; your friendships aren&apos;t affected.</translation></message>
<message><source>新建标签</source><translation>New tag</translation></message>
<message><source>编辑标签</source><translation>Edit tag</translation></message>
<message><source>标签名字</source><translation>Tag name</translation></message>
<message><source>成员（%s）</source><translation>Members (%s)</translation></message>
<message><source>添加成员</source><translation>Add members</translation></message>
<message><source>删除标签</source><translation>Delete tag</translation></message>
<message><source>%s 的朋友圈</source><translation>%s&apos;s Moments</translation></message>
<message><source>收起</source><translation>Show less</translation></message>
<message><source>全文</source><translation>Full text</translation></message>
<message><source>回复 %s</source><translation>Reply to %s</translation></message>
<message><source>删除这条朋友圈？</source><translation>Delete this Moments post?</translation></message>
<message><source>删除后，朋友们也看不到这条朋友圈了。</source><translation>Once deleted, your friends won&apos;t see this post either.</translation></message>
<message><source>举报这条朋友圈</source><translation>Report this Moments post</translation></message>
<message><source>举报这条评论</source><translation>Report this comment</translation></message>
<message><source>取消赞</source><translation>Unlike</translation></message>
<message><source>赞</source><translation>Like</translation></message>
<message><source>转发给朋友</source><translation>Forward to friends</translation></message>
<message><source>复制文字</source><translation>Copy text</translation></message>
<message><source>提醒了：%s</source><translation>Reminded: %s</translation></message>
<message><source>这条朋友圈还没有发出去，删除后不能恢复。</source><translation>This Moments post hasn&apos;t been sent yet; once deleted it can&apos;t be recovered.</translation></message>
<message><source>发送中…</source><translation>Sending…</translation></message>
<message><source>更换封面</source><translation>Change cover</translation></message>
<message><source>轻触设置相册封面</source><translation>Click to set the album cover</translation></message>
<message><source>不让他看、不看他、可以看的范围、陌生人</source><translation>Hide from, hide theirs, visible range, strangers</translation></message>
<message><source>最长 %s 秒</source><translation>Up to %s seconds</translation></message>
<message><source>最长 1 秒</source><translation>Up to 1 second</translation></message>
<message><source>新增朋友圈：在「好友」页顶部，可以发图片、30 秒内的视频和文字，点赞和评论</source><translation>New Moments: at the top of the Friends page, post photos, videos up to 30 seconds and text, with likes and comments</translation></message>
<message><source>朋友圈可以设置谁可以看、提醒谁看、不让他看、不看他、可以看的范围，以及陌生人能否看十条</source><translation>Moments let you set who can see, whom to remind, whom to hide from, whose posts to hide, the visible range, and whether strangers can see 10 posts</translation></message>
<message><source>朋友的资料页可以看到他的朋友圈</source><translation>A friend&apos;s profile shows their Moments</translation></message>
<message><source>有新版本时，分页栏上方和登录页会出现「更新 Mivora」按钮</source><translation>When a new version is out, an &quot;Update Mivora&quot; button appears above the tab bar and on the sign-in page</translation></message>
<message><source>官方永久禁言的成员，只有群主能解除</source><translation>Members muted permanently by the officials can only be unmuted by the group owner</translation></message>
<message><source>修复群主和管理员踢不掉群成员</source><translation>Fixed group owners and admins being unable to remove members</translation></message>
<message><source>更新 Mivora</source><translation>Update Mivora</translation></message>
<message><source>版本过旧，请更新 Mivora</source><translation>This version is outdated. Please update Mivora</translation></message>
<message><source>网页版打开就是最新版</source><translation>The web version is always the latest</translation></message>
<message><source>有新版本</source><translation>New version available</translation></message>
<message><source>最新版本是 %s，现在去更新吗？</source><translation>Version %s is available. Update now?</translation></message>
<message><source>去更新</source><translation>Update</translation></message>
<message><source>最新版本：%s</source><translation>Latest version: %s</translation></message>
<message><source>全员禁言后只有群主能说话；被禁言时不能回复、不能加表情</source><translation>When everyone is muted, only the owner can speak; muted members can&apos;t reply or react</translation></message>
<message><source>只有群主能设置全员禁言和「成员能看到什么」</source><translation>Only the owner can mute everyone and set what members can see</translation></message>
<message><source>最近列表里发送中、发送失败的消息显示转圈或感叹号</source><translation>Messages that are sending or failed show a spinner or an exclamation mark in the recent list</translation></message>
<message><source>被移出群后，这个群会从列表里消失</source><translation>After you&apos;re removed from a group, it disappears from the list</translation></message>
<message><source>已注销的账号显示灰色头像，不能查看资料、通话、回复和加表情</source><translation>Deleted accounts show a grey avatar and can&apos;t be viewed, called, replied to or reacted to</translation></message>
<message><source>密码被后台修改后会退出登录</source><translation>You&apos;re signed out when your password is changed by the server</translation></message>
<message><source>邮箱、密码、验证码、昵称限制输入长度</source><translation>Email, password, verification code and nickname have length limits</translation></message>
<message><source>修复打开图片时偶尔先闪黑</source><translation>Fixed images sometimes flashing black when opened</translation></message>
<message><source>系统错误，请联系客服</source><translation>System error. Please contact support</translation></message>
<message><source>系统错误</source><translation>System error</translation></message>
<message><source>系统错误，请联系客服：%s</source><translation>System error. Please contact support: %s</translation></message>
<message><source>这个账号的密码已被修改，请用新密码重新登录。</source><translation>This account&apos;s password was changed. Please sign in again with the new password.</translation></message>
<message><source>账号「%s」的密码已被修改，已从这台设备移除</source><translation>The password of &quot;%s&quot; was changed; it was removed from this device</translation></message>
<message><source>密码需要 %s 到 %s 位</source><translation>Password must be %s to %s characters</translation></message>
<message><source>语音和视频通话时屏幕保持常亮</source><translation>The screen stays on during voice and video calls</translation></message>
<message><source>提前请求麦克风和相机权限，锁屏接听也有声音和画面</source><translation>Microphone and camera permissions are requested in advance, so calls answered on the lock screen have sound and video</translation></message>
<message><source>没有麦克风或相机权限时，通话界面会说明原因，可以直接去设置</source><translation>Without microphone or camera permission, the call screen explains why and can take you to Settings</translation></message>
<message><source>允许 Mivora 使用麦克风</source><translation>Allow Mivora to use the microphone</translation></message>
<message><source>点这里打开 Mivora 并允许使用麦克风和相机，对方才能听到你、看到你。</source><translation>Click here to open Mivora and allow the microphone and camera so the other side can hear and see you.</translation></message>
<message><source>点这里打开 Mivora 并允许使用麦克风，对方才能听到你的声音。</source><translation>Click here to open Mivora and allow the microphone so the other side can hear you.</translation></message>
<message><source>对方没有开启麦克风权限</source><translation>The other side hasn&apos;t allowed the microphone</translation></message>
<message><source>对方没有开启相机权限</source><translation>The other side hasn&apos;t allowed the camera</translation></message>
<message><source>麦克风和相机权限未开启，对方听不到你、也看不到你</source><translation>Microphone and camera aren&apos;t allowed, so the other side can&apos;t hear or see you</translation></message>
<message><source>麦克风权限未开启，对方听不到你的声音</source><translation>Microphone isn&apos;t allowed, so the other side can&apos;t hear you</translation></message>
<message><source>相机权限未开启，对方看不到你的画面</source><translation>Camera isn&apos;t allowed, so the other side can&apos;t see you</translation></message>
<message><source>需要麦克风权限</source><translation>Microphone access needed</translation></message>
<message><source>通话要用麦克风，对方才能听到你。请在系统设置里允许 Mivora 使用麦克风。</source><translation>Calls need the microphone so the other side can hear you. Please allow Mivora to use the microphone in system settings.</translation></message>
<message><source>相机权限未开启</source><translation>Camera isn&apos;t allowed</translation></message>
<message><source>对方会看不到你的画面。可以在系统设置里允许 Mivora 使用相机。</source><translation>The other side won&apos;t see your video. You can allow Mivora to use the camera in system settings.</translation></message>
<message><source>继续视频通话</source><translation>Continue video call</translation></message>
<message><source>开启通话权限</source><translation>Turn on call permissions</translation></message>
<message><source>语音和视频通话要用麦克风和相机。现在开启，来电时在锁屏上接听也会有声音和画面。</source><translation>Voice and video calls need the microphone and camera. Turn them on now so calls answered on the lock screen have sound and video.</translation></message>
<message><source>以后再说</source><translation>Not now</translation></message>
<message><source>开启</source><translation>Turn on</translation></message>
<message><source>修复其他账号没有新消息也显示未读气泡</source><translation>Fixed unread badges showing for other accounts with no new messages</translation></message>
<message><source>账号被限制时及时提示，封号或注销会立即退出登录</source><translation>Restrictions on your account are shown promptly; a ban or deletion signs you out at once</translation></message>
<message><source>已注销的账号显示为「该账号已注销」，不能再发消息或加好友</source><translation>Deleted accounts show as &quot;This account was deleted&quot; and can&apos;t be messaged or added as friends</translation></message>
<message><source>群消息长按可以举报</source><translation>Group messages can be reported with a long press</translation></message>
<message><source>默认提示音改为 Ceres</source><translation>The default notification sound is now Ceres</translation></message>
<message><source>公告图片打开更顺滑，不再先放大再缩小</source><translation>Announcement images open more smoothly, without zooming in and back out</translation></message>
<message><source>修复部分消息气泡下方出现大片空白</source><translation>Fixed large blank areas below some message bubbles</translation></message>
<message><source>一对一删除聊天记录简化为删除全部</source><translation>Deleting one-to-one chat history is simplified to Delete All</translation></message>
<message><source>用户协议排版显示，版本信息里可以查看</source><translation>The Terms of Service are now formatted and can be viewed in the version info</translation></message>
<message><source>视频加载时的转圈改为正常大小</source><translation>The spinner while videos load is now normal size</translation></message>
<message><source>个性签名最多 100 个字</source><translation>Bios can be up to 100 characters</translation></message>
<message><source>账号异常，暂时不能发消息。如有疑问，请联系官方客服邮箱（在「设置 &gt; 版本信息」里）。</source><translation>Your account is restricted and can&apos;t send messages for now. For questions, contact the support email (in Settings &gt; Version Info).</translation></message>
<message><source>账号异常，请联系官方客服邮箱（在「设置 &gt; 版本信息」里）。</source><translation>Your account is restricted. Please contact the support email (in Settings &gt; Version Info).</translation></message>
<message><source>该账号已注销，不能再给他发消息</source><translation>This account was deleted; you can&apos;t message them any more</translation></message>
<message><source>系统限制，请联系官方客服邮箱（在「设置 &gt; 版本信息」里）。</source><translation>Restricted by the system. Please contact the support email (in Settings &gt; Version Info).</translation></message>
<message><source>这个群已被暂时封禁，暂时不能发言</source><translation>This group is temporarily suspended and can&apos;t post for now</translation></message>
<message><source>如有疑问，请联系官方客服：%s</source><translation> Questions? Contact support: %s</translation></message>
<message><source>账号已注销</source><translation>Account deleted</translation></message>
<message><source>这个账号已被注销，不能再登录。</source><translation>This account was deleted and can no longer sign in.</translation></message>
<message><source>账号异常</source><translation>Account restricted</translation></message>
<message><source>这个账号已被限制登录。</source><translation>This account is restricted from signing in.</translation></message>
<message><source>账号异常，暂时不能发消息。</source><translation>Your account is restricted and can&apos;t send messages for now.</translation></message>
<message><source>账号异常，%s 前不能发消息。</source><translation>Your account is restricted and cannot send messages until %s.</translation></message>
<message><source>该账号已注销</source><translation>This account was deleted</translation></message>
<message><source>这个邮箱已被限制使用。</source><translation>This email address is restricted.</translation></message>
<message><source>不能注册</source><translation>Can&apos;t sign up</translation></message>
<message><source>账号「%s」已注销，已从这台设备移除</source><translation>Account &quot;%s&quot; was deleted and removed from this device</translation></message>
<message><source>账号「%s」异常，已从这台设备移除</source><translation>Account &quot;%s&quot; is restricted and was removed from this device</translation></message>
<message><source>用户协议与隐私</source><translation>Terms and Privacy</translation></message>
<message><source>举报</source><translation>Report</translation></message>
<message><source>举报这条消息</source><translation>Report this message</translation></message>
<message><source>垃圾广告</source><translation>Spam</translation></message>
<message><source>色情低俗</source><translation>Sexual or vulgar content</translation></message>
<message><source>诈骗</source><translation>Scam</translation></message>
<message><source>辱骂骚扰</source><translation>Abuse or harassment</translation></message>
<message><source>其他</source><translation>Other</translation></message>
<message><source>写下举报原因（选填）</source><translation>Add a reason for the report (optional)</translation></message>
<message><source>提交</source><translation>Submit</translation></message>
<message><source>已提交举报，我们会尽快处理</source><translation>Report submitted. We&apos;ll look into it soon</translation></message>
<message><source>暂时连不上</source><translation>Can&apos;t connect right now</translation></message>
<message><source>提示音</source><translation>Notification sound</translation></message>
<message><source>新消息播放提示音。会话免打扰时不会响。</source><translation>Play a sound for new messages. Muted chats stay silent.</translation></message>
<message><source>会话里的日期按系统语言显示</source><translation>Dates in chats follow the system language</translation></message>
<message><source>正在聊天时收到新消息也会响提示音</source><translation>New messages play a sound even while you&apos;re chatting</translation></message>
<message><source>全新提示音和来电铃声，默认 Iapetus 和 Atria</source><translation>New notification sounds and ringtones, Iapetus and Atria by default</translation></message>
<message><source>今天</source><translation>Today</translation></message>
<message><source>昨天</source><translation>Yesterday</translation></message>
<message><source>修复点另一个账号的通知时，用当前账号打开了对话</source><translation>Fixed tapping another account&apos;s notification opening the chat in the current account</translation></message>
<message><source>没有头像的人，通知里显示他的字母头像</source><translation>People without a profile photo show their letter avatar in notifications</translation></message>
<message><source>点空白处收起键盘</source><translation>Tap an empty area to hide the keyboard</translation></message>
<message><source>提示音、国家/地区等名称按系统语言显示</source><translation>Names such as notification sounds and countries/regions follow the system language</translation></message>
<message><source>这台手机 1 分钟只能获取一次验证码，换邮箱也一样</source><translation>This phone can request a verification code only once a minute, even with a different email</translation></message>
<message><source>取消免打扰</source><translation>Unmute</translation></message>
<message><source>中国</source><translation>China</translation></message>
<message><source>中国香港</source><translation>Hong Kong, China</translation></message>
<message><source>中国台湾</source><translation>Taiwan, China</translation></message>
<message><source>中国澳门</source><translation>Macao, China</translation></message>
<message><source>日本</source><translation>Japan</translation></message>
<message><source>韩国</source><translation>South Korea</translation></message>
<message><source>美国</source><translation>United States</translation></message>
<message><source>英国</source><translation>United Kingdom</translation></message>
<message><source>新加坡</source><translation>Singapore</translation></message>
<message><source>澳大利亚</source><translation>Australia</translation></message>
<message><source>加拿大</source><translation>Canada</translation></message>
<message><source>德国</source><translation>Germany</translation></message>
<message><source>法国</source><translation>France</translation></message>
<message><source>泰国</source><translation>Thailand</translation></message>
<message><source>越南</source><translation>Vietnam</translation></message>
<message><source>马来西亚</source><translation>Malaysia</translation></message>
<message><source>印度尼西亚</source><translation>Indonesia</translation></message>
<message><source>菲律宾</source><translation>Philippines</translation></message>
<message><source>印度</source><translation>India</translation></message>
<message><source>俄罗斯</source><translation>Russia</translation></message>
<message><source>默认</source><translation>Default</translation></message>
<message><source>水滴</source><translation>Droplet</translation></message>
<message><source>清脆</source><translation>Crisp</translation></message>
<message><source>iPhone SE (第 3 代)</source><translation>iPhone SE (3rd generation)</translation></message>
<message><source>多账号同时推送，点通知直接打开对应账号的聊天</source><translation>Notifications for several accounts at once; tapping one opens the chat in the right account</translation></message>
<message><source>一台设备读过的消息，其他设备的通知和角标同步清除</source><translation>Messages read on one device clear the notifications and badges on the others</translation></message>
<message><source>切换账号重新设计，显示每个账号的未读数</source><translation>Account switching redesigned, showing each account&apos;s unread count</translation></message>
<message><source>修复启动瞬间闪现旧图标</source><translation>Fixed the old icon flashing at launch</translation></message>
<message><source>官方邮件 icon 改为链接显示，不再带附件</source><translation>The icon in official emails is now a link instead of an attachment</translation></message>
<message><source>联系客服邮件主题自动填写昵称和 ID</source><translation>Support emails fill in your nickname and ID in the subject</translation></message>
<message><source>官方邮件统一蓝色样式和 app icon，不再带用户头像</source><translation>Official emails use a uniform blue style with the app icon, without your profile photo</translation></message>
<message><source>群聊返回直接停在群列表，不再闪回好友页</source><translation>Going back from a group chat stays on the group list instead of flashing back to Friends</translation></message>
<message><source>修复验证码不倒计时、提示无法完成</source><translation>Fixed the verification code countdown not running and the prompt not completing</translation></message>
<message><source>验证码邮件按账号语言发送，带 app icon 和你的头像</source><translation>Verification code emails are sent in the account&apos;s language, with the app icon and your profile photo</translation></message>
<message><source>欢迎使用 Mivora。官方公告会出现在这里。</source><translation>Welcome to Mivora. Official announcements will appear here.</translation></message>
<message><source>官方公告</source><translation>Official Announcements</translation></message>
<message><source>通话中</source><translation>In call</translation></message>
<message><source>视频呼叫</source><translation>Video call</translation></message>
<message><source>语音呼叫</source><translation>Voice call</translation></message>
<message><source>%s 对方响铃中</source><translation>%s ringing</translation></message>
<message><source>%s 中…</source><translation>%s…</translation></message>
<message><source>邀请你视频通话</source><translation>Invites you to a video call</translation></message>
<message><source>邀请你语音通话</source><translation>Invites you to a voice call</translation></message>
<message><source>正在接通视频…</source><translation>Connecting video…</translation></message>
<message><source>正在接通语音…</source><translation>Connecting voice…</translation></message>
<message><source>视频通话中</source><translation>In video call</translation></message>
<message><source>语音通话中</source><translation>In voice call</translation></message>
<message><source>拒绝</source><translation>Decline</translation></message>
<message><source>接听</source><translation>Answer</translation></message>
<message><source>取消</source><translation>Cancel</translation></message>
<message><source>静音</source><translation>Mute</translation></message>
<message><source>已静音</source><translation>Muted</translation></message>
<message><source>扩音</source><translation>Speaker</translation></message>
<message><source>听筒</source><translation>Earpiece</translation></message>
<message><source>关镜头</source><translation>Camera off</translation></message>
<message><source>开镜头</source><translation>Camera on</translation></message>
<message><source>翻转</source><translation>Flip</translation></message>
<message><source>挂断</source><translation>Hang up</translation></message>
<message><source>对方关闭了麦克风</source><translation>The other side turned off their microphone</translation></message>
<message><source>视频</source><translation>Video</translation></message>
<message><source>语音</source><translation>Voice</translation></message>
<message><source>%s通话中</source><translation>In %s call</translation></message>
<message><source>%s来电</source><translation>Incoming %s call</translation></message>
<message><source>%s呼叫中</source><translation>Outgoing %s call</translation></message>
<message><source>开屏仅显示新圆角 icon，去掉旧图叠层</source><translation>The splash screen shows only the new rounded icon, without the old overlay</translation></message>
<message><source>登录/注册强制用户协议弹窗</source><translation>Signing in or signing up now asks you to accept the user agreement</translation></message>
<message><source>公告/收藏夹左滑去掉置顶；群聊返回停在群列表</source><translation>Announcements and Saved Messages no longer have Pin on swipe; going back from a group chat stays on the group list</translation></message>
<message><source>系统胶囊按当前语言重绘（用户发言/昵称/群名不译）</source><translation>System notices are redrawn in the current language (what users wrote, nicknames and group names aren&apos;t translated)</translation></message>
<message><source>验证码倒计时按时间戳；邮件语言与蓝色 icon 样式</source><translation>Verification code countdown uses timestamps; email language and the blue icon style</translation></message>
<message><source>客服邮件主题自动带上 ID 和昵称</source><translation>Support emails fill in your ID and nickname in the subject</translation></message>
<message><source>官方公告：免打扰切换、可移除、官方五角星</source><translation>Official announcements: mute toggle, removable, official star</translation></message>
<message><source>验证码邮件蓝色风格与 app icon</source><translation>Blue style and app icon for verification code emails</translation></message>
<message><source>通话记录对勾；胶囊提示随语言切换</source><translation>Check marks in call records; notices follow language changes</translation></message>
<message><source>公告多语言发布；开屏与验证码倒计时修正</source><translation>Announcements in several languages; splash screen and code countdown fixes</translation></message>
<message><source>四语界面与登录页优化</source><translation>Four-language interface and sign-in page improvements</translation></message>
<message><source>版本检查按数字比较</source><translation>Version checks compare numbers</translation></message>
<message><source>后台退桌面时当前会话仍推送系统通知</source><translation>The current chat still sends system notifications when the app is in the background</translation></message>
<message><source>暂时没有检测到新版本</source><translation>No new version found for now</translation></message>
<message><source>已经是最新版了</source><translation>You&apos;re on the latest version</translation></message>
<message><source>已经落后了</source><translation>You&apos;re behind</translation></message>
<message><source>有新版本可用，请到应用商店下载。</source><translation>A new version is available. Please download it from the app store.</translation></message>
<message><source>前往商店</source><translation>Go to store</translation></message>
<message><source>没连上，过一会再试</source><translation>Couldn&apos;t connect. Try again in a while</translation></message>
<message><source>版本信息</source><translation>Version info</translation></message>
<message><source>官方客服</source><translation>Official support</translation></message>
<message><source>正在检查</source><translation>Checking</translation></message>
<message><source>检查更新</source><translation>Check for updates</translation></message>
<message><source>更新日志</source><translation>Changelog</translation></message>
<message><source>需要相册权限</source><translation>Photos access needed</translation></message>
<message><source>发送图片和视频时，要先允许访问相册。</source><translation>To send photos and videos, allow access to your photos first.</translation></message>
<message><source>去设置</source><translation>Go to settings</translation></message>
<message><source>一次最多 %s 个</source><translation>Up to %s at a time</translation></message>
<message><source>最近</source><translation>Recent</translation></message>
<message><source>已选 %s</source><translation>%s selected</translation></message>
<message><source>发送 %s</source><translation>Send %s</translation></message>
<message><source>添加更多</source><translation>Add more</translation></message>
<message><source>已编辑 </source><translation>edited </translation></message>
<message><source>群主</source><translation>Owner</translation></message>
<message><source>已编辑</source><translation>edited</translation></message>
<message><source>删除</source><translation>Delete</translation></message>
<message><source>确认</source><translation>Confirm</translation></message>
<message><source>知道了</source><translation>Got it</translation></message>
<message><source>再次确认</source><translation>Confirm again</translation></message>
<message><source>确定%s？此操作不能撤销。</source><translation>%s? This can&apos;t be undone.</translation></message>
<message><source>1 天</source><translation>1 day</translation></message>
<message><source>1 周</source><translation>1 week</translation></message>
<message><source>15 天</source><translation>15 days</translation></message>
<message><source>30 天</source><translation>30 days</translation></message>
<message><source>关闭</source><translation>Close</translation></message>
<message><source>关闭</source><comment>off</comment><translation>Off</translation></message>
<message><source>关闭</source><comment>turn off</comment><translation>Turn off</translation></message>
<message><source>有人</source><translation>Someone</translation></message>
<message><source>%s 关闭了自动清理聊天记录</source><translation>%s turned off auto-delete</translation></message>
<message><source>%s 设置了 %s后自动清理聊天记录</source><translation>%s set auto-delete after %s</translation></message>
<message><source>%s后自动清理</source><translation>Auto-delete after %s</translation></message>
<message><source>下载失败</source><translation>Download failed</translation></message>
<message><source>已缓存在手机</source><translation>Saved on this device</translation></message>
<message><source>已加入下载列表</source><translation>Added to downloads</translation></message>
<message><source>来自 %s</source><translation>From %s</translation></message>
<message><source>文件</source><translation>File</translation></message>
<message><source>下载中 %s%</source><translation>Downloading %s%</translation></message>
<message><source>下载中</source><translation>Downloading</translation></message>
<message><source>重新下载</source><translation>Download again</translation></message>
<message><source>用其他应用打开</source><translation>Open with another app</translation></message>
<message><source>下载文件</source><translation>Download file</translation></message>
<message><source>打开文件</source><translation>Open file</translation></message>
<message><source>查看下载列表</source><translation>View downloads</translation></message>
<message><source>清理已下载的文件</source><translation>Clear downloaded files</translation></message>
<message><source>会从这台手机删掉已经下载的文件，聊天记录还在。</source><translation>This deletes downloaded files from this device; your chat history stays.</translation></message>
<message><source>清理</source><translation>Clear</translation></message>
<message><source>已清理下载的文件</source><translation>Downloaded files cleared</translation></message>
<message><source>有的文件没能删除，还留在列表里</source><translation>Some files couldn&apos;t be deleted and are still listed</translation></message>
<message><source>这个文件没能删除</source><translation>This file couldn&apos;t be deleted</translation></message>
<message><source>清理缓存</source><translation>Clear cache</translation></message>
<message><source>会清掉图片预览和后台缓存的视频，需要时会重新下载。</source><translation>This clears image previews and videos cached in the background; they&apos;ll download again when needed.</translation></message>
<message><source>缓存已清理</source><translation>Cache cleared</translation></message>
<message><source>下载管理</source><translation>Downloads</translation></message>
<message><source>存储</source><translation>Storage</translation></message>
<message><source>正在清理…</source><translation>Clearing…</translation></message>
<message><source>图片和视频缓存 %s</source><translation>Photo and video cache %s</translation></message>
<message><source>没有可清理的缓存</source><translation>No cache to clear</translation></message>
<message><source>从手机删掉曾经下载的文件</source><translation>Delete previously downloaded files from this device</translation></message>
<message><source>还没有已完成的下载</source><translation>No finished downloads yet</translation></message>
<message><source>下载列表</source><translation>Download list</translation></message>
<message><source>还没有下载的文件</source><translation>No downloaded files yet</translation></message>
<message><source>正在下载 %s</source><translation>Downloading %s</translation></message>
<message><source>已下载</source><translation>Downloaded</translation></message>
<message><source>移除</source><translation>Remove</translation></message>
<message><source>操作没有完成</source><translation>The action didn&apos;t complete</translation></message>
<message><source>邮箱或密码不对</source><translation>Wrong email or password</translation></message>
<message><source>邮箱或密码不对，请再试一次</source><translation>Wrong email or password. Please try again</translation></message>
<message><source>这个邮箱还没注册</source><translation>This email isn&apos;t registered yet</translation></message>
<message><source>这个邮箱已经注册过了</source><translation>This email is already registered</translation></message>
<message><source>没有这个账号，要先注册</source><translation>No such account. Please sign up first</translation></message>
<message><source>密码不对</source><translation>Wrong passcode</translation></message>
<message><source>密码不正确</source><translation>Incorrect password</translation></message>
<message><source>已经存在</source><translation>already exists</translation></message>
<message><source>还没注册</source><translation>not registered</translation></message>
<message><source>没有这个账号</source><translation>No such account</translation></message>
<message><source>没有这个用户</source><translation>No such user</translation></message>
<message><source>验证码</source><translation>Verification code</translation></message>
<message><source>连不上</source><translation>Can&apos;t connect</translation></message>
<message><source>超时</source><translation>timed out</translation></message>
<message><source>现在连不上服务器，过一会再试</source><translation>Can&apos;t reach the server right now. Try again in a while</translation></message>
<message><source>现在登录不了，过一会再试</source><translation>Can&apos;t sign in right now. Try again in a while</translation></message>
<message><source>请填写邮箱和密码</source><translation>Please enter your email and password</translation></message>
<message><source>请填写正确的邮箱</source><translation>Please enter a valid email</translation></message>
<message><source>请先获取邮箱里的验证码</source><translation>Get the verification code from your email first</translation></message>
<message><source>登录已过期，请重新输入邮箱和密码</source><translation>Your session has expired. Please enter your email and password again</translation></message>
<message><source>添加账号</source><translation>Add account</translation></message>
<message><source>再登录一个账号</source><translation>Sign in to another account</translation></message>
<message><source>再注册一个账号</source><translation>Sign up for another account</translation></message>
<message><source>用邮箱创建账号</source><translation>Create an account with email</translation></message>
<message><source>用邮箱登录</source><translation>Sign in with email</translation></message>
<message><source>邮箱</source><translation>Email</translation></message>
<message><source>密码</source><translation>Password</translation></message>
<message><source>昵称</source><translation>Nickname</translation></message>
<message><source>邮箱验证码</source><translation>Email code</translation></message>
<message><source>验证码已发到 %s</source><translation>Code sent to %s</translation></message>
<message><source>忘记密码</source><translation>Forgot password</translation></message>
<message><source>创建账号即表示同意</source><translation>By creating an account you agree to the</translation></message>
<message><source>登录即表示同意</source><translation>By signing in you agree to the</translation></message>
<message><source>用户协议</source><translation>Terms of Service</translation></message>
<message><source>添加</source><translation>Add</translation></message>
<message><source>创建账号</source><translation>Create account</translation></message>
<message><source>登录</source><translation>Sign in</translation></message>
<message><source>已有账号，去登录</source><translation>Have an account? Sign in</translation></message>
<message><source>没有账号，去注册</source><translation>No account? Sign up</translation></message>
<message><source>正在创建账号</source><translation>Creating account</translation></message>
<message><source>正在登录</source><translation>Signing in</translation></message>
<message><source>语言</source><translation>Language</translation></message>
<message><source>请填写邮箱</source><translation>Please enter your email</translation></message>
<message><source>新密码至少 6 位</source><translation>The new password needs at least 6 characters</translation></message>
<message><source>密码已重置，请用新密码登录</source><translation>Password reset. Please sign in with the new password</translation></message>
<message><source>找回密码</source><translation>Recover password</translation></message>
<message><source>向邮箱发送验证码，然后设置新密码。</source><translation>We&apos;ll send a verification code to your email, then you can set a new password.</translation></message>
<message><source>新密码</source><translation>New password</translation></message>
<message><source>重置密码</source><translation>Reset password</translation></message>
<message><source>账号与安全</source><translation>Account &amp; security</translation></message>
<message><source>修改密码</source><translation>Change password</translation></message>
<message><source>向当前邮箱发送验证码</source><translation>Send a code to the current email</translation></message>
<message><source>更换绑定邮箱</source><translation>Change linked email</translation></message>
<message><source>密码已修改</source><translation>Password changed</translation></message>
<message><source>验证码会发到 %s</source><translation>Code will be sent to %s</translation></message>
<message><source>保存新密码</source><translation>Save new password</translation></message>
<message><source>请填写新邮箱</source><translation>Please enter the new email</translation></message>
<message><source>新邮箱不能和当前邮箱相同</source><translation>The new email can&apos;t be the same as the current one</translation></message>
<message><source>当前邮箱已验证，请验证新邮箱</source><translation>Current email verified. Please verify the new email</translation></message>
<message><source>请先完成当前邮箱验证</source><translation>Please verify the current email first</translation></message>
<message><source>当前邮箱 %s</source><translation>Current email %s</translation></message>
<message><source>先验证当前邮箱，再绑定新邮箱。</source><translation>Verify the current email first, then link the new one.</translation></message>
<message><source>当前邮箱验证码</source><translation>Current email code</translation></message>
<message><source>验证当前邮箱</source><translation>Verify current email</translation></message>
<message><source>新邮箱</source><translation>New email</translation></message>
<message><source>新邮箱验证码</source><translation>New email code</translation></message>
<message><source>绑定新邮箱</source><translation>Link new email</translation></message>
<message><source>填写邮箱里的 6 位验证码</source><translation>Enter the 6-digit code from your email</translation></message>
<message><source>发送验证码</source><translation>Send code</translation></message>
<message><source>视频处理失败，换一段再发</source><translation>Couldn&apos;t process the video. Try another one</translation></message>
<message><source>网页上暂时不能剪辑视频，请在手机上剪辑</source><translation>Video editing isn&apos;t available on the web yet. Please edit on your phone</translation></message>
<message><source>这个视频暂时不能剪辑</source><translation>This video can&apos;t be edited right now</translation></message>
<message><source>这张图片还不能裁剪</source><translation>This image can&apos;t be cropped yet</translation></message>
<message><source>%s 张图片 · %s 个视频</source><translation>%s photos · %s videos</translation></message>
<message><source>1 个视频</source><translation>1 video</translation></message>
<message><source>%s 个视频</source><translation>%s videos</translation></message>
<message><source>1 张图片</source><translation>1 photo</translation></message>
<message><source>%s 张图片</source><translation>%s photos</translation></message>
<message><source>批注</source><translation>Markup</translation></message>
<message><source>剪辑</source><translation>Trim</translation></message>
<message><source>裁剪</source><translation>Crop</translation></message>
<message><source>原图</source><translation>Original</translation></message>
<message><source>高</source><translation>High</translation></message>
<message><source>中</source><translation>Medium</translation></message>
<message><source>低</source><translation>Low</translation></message>
<message><source>添加说明…</source><translation>Add a caption…</translation></message>
<message><source>已开始下载</source><translation>Download started</translation></message>
<message><source>视频已保存到相册</source><translation>Video saved to Photos</translation></message>
<message><source>图片已保存到相册</source><translation>Image saved to Photos</translation></message>
<message><source>视频打不开</source><translation>Video can&apos;t be opened</translation></message>
<message><source>回复</source><translation>Reply</translation></message>
<message><source>下载</source><translation>Download</translation></message>
<message><source>保存视频</source><translation>Save video</translation></message>
<message><source>保存图片</source><translation>Save image</translation></message>
<message><source>转发</source><translation>Forward</translation></message>
<message><source>打不开这个文件</source><translation>Can&apos;t open this file</translation></message>
<message><source>消息连接中断：%s</source><translation>Message connection lost: %s</translation></message>
<message><source>还没有连上消息网关</source><translation>Not connected to the message gateway yet</translation></message>
<message><source>发送超时</source><translation>Sending timed out</translation></message>
<message><source>没有发送对象</source><translation>No recipient</translation></message>
<message><source>发送失败</source><translation>Failed to send</translation></message>
<message><source>设备</source><translation>Device</translation></message>
<message><source>禁言中</source><translation>Muted</translation></message>
<message><source>管理员</source><translation>Admin</translation></message>
<message><source>成员</source><translation>Members</translation></message>
<message><source>成员</source><comment>role</comment><translation>Member</translation></message>
<message><source>不能添加自己</source><translation>You can&apos;t add yourself</translation></message>
<message><source>没有这个用户 ID</source><translation>No user with this ID</translation></message>
<message><source>对方拒绝好友申请</source><translation>Friend request declined</translation></message>
<message><source>申请添加您为好友</source><translation>wants to add you as a friend</translation></message>
<message><source>服务器没有返回群信息</source><translation>The server returned no group info</translation></message>
<message><source>没有可以上传的文件</source><translation>No files to upload</translation></message>
<message><source>上传没有准备好</source><translation>The upload isn&apos;t ready</translation></message>
<message><source>上传失败</source><translation>Upload failed</translation></message>
<message><source>上传没有返回地址</source><translation>The upload returned no address</translation></message>
<message><source>连不上 %s（%s）</source><translation>Can&apos;t connect to %s (%s)</translation></message>
<message><source>服务器返回了无法解析的内容</source><translation>The server returned unreadable data</translation></message>
<message><source>请求失败</source><translation>Request failed</translation></message>
<message><source>群聊</source><translation>Group chat</translation></message>
<message><source>进群邀请：%s</source><translation>Group invite: %s</translation></message>
<message><source>邀请你加入 %s</source><translation>Invites you to join %s</translation></message>
<message><source>文件不能超过 1 GB</source><translation>Files can be at most 1 GB</translation></message>
<message><source>麦克风没有打开</source><translation>The microphone isn&apos;t on</translation></message>
<message><source>没有可以打开这个文件的应用</source><translation>No app can open this file</translation></message>
<message><source>保存失败</source><translation>Couldn&apos;t save</translation></message>
<message><source>这张图片打不开</source><translation>This image can&apos;t be opened</translation></message>
<message><source>批注没有保存下来</source><translation>The markup wasn&apos;t saved</translation></message>
<message><source>裁剪没有保存下来</source><translation>The crop wasn&apos;t saved</translation></message>
<message><source>正在打开图片</source><translation>Opening image</translation></message>
<message><source>完成</source><translation>Done</translation></message>
<message><source>发来一条消息</source><translation>sent a message</translation></message>
<message><source>笑脸</source><translation>Smileys</translation></message>
<message><source>手势</source><translation>Gestures</translation></message>
<message><source>心</source><translation>Hearts</translation></message>
<message><source>动物</source><translation>Animals</translation></message>
<message><source>食物</source><translation>Food</translation></message>
<message><source>活动</source><translation>Activities</translation></message>
<message><source>旅行</source><translation>Travel</translation></message>
<message><source>物品</source><translation>Objects</translation></message>
<message><source>符号</source><translation>Symbols</translation></message>
<message><source>通话服务没有返回凭证</source><translation>The call service returned no credentials</translation></message>
<message><source>网页</source><translation>Web</translation></message>
<message><source>电脑</source><translation>Computer</translation></message>
<message><source>模拟器</source><translation>Emulator</translation></message>
<message><source>创建账号即表示你已阅读并同意用户协议和隐私政策。</source><translation>By creating an account, you confirm you have read and agree to the Terms of Service and Privacy Policy.</translation></message>
<message><source>登录即表示你已阅读并同意用户协议和隐私政策。</source><translation>By signing in, you confirm you have read and agree to the Terms of Service and Privacy Policy.</translation></message>
<message><source>消息（包括你删除的）保存在服务器上，只有在法律要求、收到举报或系统检测到违法内容时才会被查看。</source><translation>Messages (including ones you delete) are kept on the server and are only looked at when the law requires it, after a report, or when the system detects illegal content.</translation></message>
<message><source>查看协议</source><translation>View terms</translation></message>
<message><source>协议条款有更新，请点击查看</source><translation>The terms have been updated. Click to view</translation></message>
<message><source>用户协议和隐私政策已更新为 %s 版。勾选同意后才能继续使用 Mivora。</source><translation>The Terms of Service and Privacy Policy have been updated to version %s. Tick the box to agree before you continue using Mivora.</translation></message>
<message><source>我已阅读并同意更新后的用户协议和隐私政策</source><translation>I have read and agree to the updated Terms of Service and Privacy Policy</translation></message>
<message><source>同意并继续</source><translation>Agree and continue</translation></message>
<message><source>不同意并退出</source><translation>Disagree and quit</translation></message>
<message><source>不同意就无法继续使用 Mivora，可以直接关闭。</source><translation>Without agreeing you can&apos;t keep using Mivora; you can simply close it.</translation></message>
<message><source>协议版本</source><translation>Terms version</translation></message>
<message><source>这台设备还没有确认过协议</source><translation>This device hasn&apos;t confirmed the terms yet</translation></message>
<message><source>%s 已同意 %s 版</source><translation>Agreed on %s to version %s</translation></message>
<message><source>媒体</source><translation>Media</translation></message>
<message><source>链接</source><translation>Links</translation></message>
<message><source>群组</source><translation>Groups</translation></message>
<message><source>显示消息</source><translation>Show message</translation></message>
<message><source>%s月%s日</source><translation>%s/%s</translation></message>
<message><source>%s年%s月%s日</source><translation>%s/%s/%s</translation></message>
<message><source>还没有图片和视频</source><translation>No photos or videos yet</translation></message>
<message><source>还没有文件</source><translation>No files yet</translation></message>
<message><source>还没有语音</source><translation>No voice messages yet</translation></message>
<message><source>还没有链接</source><translation>No links yet</translation></message>
<message><source>没有共同的群组</source><translation>No groups in common</translation></message>
<message><source>共同的群组没有加载出来，点按重试</source><translation>Common groups could not be loaded. Click to retry</translation></message>
<message><source>%s 位成员</source><translation>%s members</translation></message>
<message><source>收藏夹</source><translation>Saved Messages</translation></message>
<message><source>%s 条消息</source><translation>%s messages</translation></message>
<message><source>频道</source><translation>Channels</translation></message>
<message><source>免打扰</source><translation>Mute</translation></message>
<message><source>裁剪头像</source><translation>Crop photo</translation></message>
<message><source>处理中</source><translation>Processing</translation></message>
<message><source>拖动调整位置</source><translation>Drag to adjust the position</translation></message>
<message><source>拖动裁剪线调整范围</source><translation>Drag the crop lines to adjust the area</translation></message>
<message><source>原画质</source><translation>Original quality</translation></message>
<message><source>这段视频打不开</source><translation>This video can&apos;t be opened</translation></message>
<message><source>这段视频处理失败</source><translation>This video couldn&apos;t be processed</translation></message>
<message><source>正在压缩视频…</source><translation>Compressing video…</translation></message>
<message><source>服务器没有返回登录信息</source><translation>The server returned no sign-in info</translation></message>
<message><source>服务器没有返回用户或令牌</source><translation>The server returned no user or token</translation></message>
<message><source>服务器返回了无法解析的内容（HTTP %s）</source><translation>Server returned unreadable data (HTTP %s)</translation></message>
<message><source>昵称不能为空</source><translation>Nickname can&apos;t be empty</translation></message>
<message><source>编辑资料</source><translation>Edit profile</translation></message>
<message><source>保存中</source><translation>Saving</translation></message>
<message><source>点击头像上传并裁剪</source><translation>Click the photo to upload and crop</translation></message>
<message><source>查看大图</source><translation>View full size</translation></message>
<message><source>聊天和好友列表里显示的名字</source><translation>The name shown in chats and friend lists</translation></message>
<message><source>个性签名</source><translation>Bio</translation></message>
<message><source>一段简短的自我介绍</source><translation>A short introduction</translation></message>
<message><source>账号</source><translation>Account</translation></message>
<message><source>用户 ID</source><translation>User ID</translation></message>
<message><source>已复制用户 ID</source><translation>User ID copied</translation></message>
<message><source>仅自己可见</source><translation>Only visible to you</translation></message>
<message><source>黑名单</source><translation>Blocked</translation></message>
<message><source>黑名单是空的</source><translation>No one is blocked</translation></message>
<message><source>用户 ID %s</source><translation>User ID %s</translation></message>
<message><source>已清除备注</source><translation>Alias cleared</translation></message>
<message><source>备注已保存</source><translation>Alias saved</translation></message>
<message><source>删除好友</source><translation>Delete friend</translation></message>
<message><source>删除后，对方的好友列表里也不会再有你。</source><translation>Once deleted, you&apos;ll also disappear from their friend list.</translation></message>
<message><source>本操作会同时清除聊天记录</source><translation>This also clears the chat history</translation></message>
<message><source>已发送好友申请</source><translation>Friend request sent</translation></message>
<message><source>加入黑名单</source><translation>Block</translation></message>
<message><source>双方都不能再发消息。对方会从聊天列表和好友里消失，聊天记录会保留。</source><translation>Neither of you can send messages any more. They&apos;ll disappear from your chat list and friends; the chat history is kept.</translation></message>
<message><source>解除黑名单</source><translation>Unblock</translation></message>
<message><source>对方已将你删除。解除黑名单会同时向对方发出好友申请。</source><translation>They have deleted you. Unblocking also sends them a friend request.</translation></message>
<message><source>解除后可以继续联系，之前的聊天记录还在。</source><translation>After unblocking you can keep in touch; the earlier chat history is still there.</translation></message>
<message><source>两个人共用这个时间，到期后消息和小提示都会清掉</source><translation>You both share this timer; when it runs out, messages and notices are cleared</translation></message>
<message><source>确定</source><translation>OK</translation></message>
<message><source>个人资料</source><translation>Profile</translation></message>
<message><source>没有个性签名</source><translation>No bio</translation></message>
<message><source>自动清理聊天记录</source><translation>Auto-delete chat history</translation></message>
<message><source>查看会话记录</source><translation>View chat history</translation></message>
<message><source>添加好友</source><translation>Add friend</translation></message>
<message><source>设置备注</source><translation>Set alias</translation></message>
<message><source>未设置</source><translation>Not set</translation></message>
<message><source>%s 修改了群名称为「%s」</source><translation>%s changed the group name to “%s”</translation></message>
<message><source>%s 修改了群简介</source><translation>%s changed the group description</translation></message>
<message><source>好友都已经在群里</source><translation>All your friends are already in the group</translation></message>
<message><source>上传图片</source><translation>Upload photo</translation></message>
<message><source>更换背景色</source><translation>Change background colour</translation></message>
<message><source>改回文字头像</source><translation>Back to letter avatar</translation></message>
<message><source>%s 更换了群头像</source><translation>%s changed the group photo</translation></message>
<message><source>头像背景</source><translation>Avatar background</translation></message>
<message><source>解散群组</source><translation>Disband group</translation></message>
<message><source>退出群组</source><translation>Leave group</translation></message>
<message><source>解散后所有成员都会离开这个群。</source><translation>Once disbanded, all members leave this group.</translation></message>
<message><source>退出后需要被重新邀请才能回来。</source><translation>After leaving, you need a new invite to come back.</translation></message>
<message><source>解散</source><translation>Disband</translation></message>
<message><source>退出</source><translation>Leave</translation></message>
<message><source>退出</source><comment>sign out</comment><translation>Sign out</translation></message>
<message><source>来自群 %s</source><translation>From group %s</translation></message>
<message><source>查看资料</source><translation>View profile</translation></message>
<message><source>撤销管理员</source><translation>Remove admin</translation></message>
<message><source>设为管理员</source><translation>Make admin</translation></message>
<message><source>踢出群聊</source><translation>Remove from group</translation></message>
<message><source>解除禁言</source><translation>Unmute</translation></message>
<message><source>独立禁言</source><translation>Mute member</translation></message>
<message><source>已撤销管理员</source><translation>Admin removed</translation></message>
<message><source>已设为管理员</source><translation>Made admin</translation></message>
<message><source>已禁言</source><translation>Muted</translation></message>
<message><source>已解除禁言</source><translation>Unmuted</translation></message>
<message><source>「%s」会离开这个群。</source><translation>“%s” will be removed from this group.</translation></message>
<message><source>踢出</source><translation>Remove</translation></message>
<message><source>已踢出群聊</source><translation>Removed from the group</translation></message>
<message><source>群主已设置禁止访问非好友成员资料</source><translation>The owner doesn&apos;t allow viewing the profiles of members who aren&apos;t your friends</translation></message>
<message><source>用户 ID %s · %s</source><translation>User ID %s · %s</translation></message>
<message><source>群成员</source><translation>Group members</translation></message>
<message><source>邀请好友</source><translation>Invite friends</translation></message>
<message><source>群资料</source><translation>Name and introduction</translation></message>
<message><source>群头像</source><translation>Group photo</translation></message>
<message><source>权限</source><translation>Permissions</translation></message>
<message><source>解除全员禁言</source><translation>Unmute everyone</translation></message>
<message><source>全员禁言</source><translation>Mute everyone</translation></message>
<message><source>置顶消息</source><translation>Pinned messages</translation></message>
<message><source>群组资料</source><translation>Group info</translation></message>
<message><source>%s 位成员%s</source><translation>%s members%s</translation></message>
<message><source> · 全员禁言</source><translation> · everyone muted</translation></message>
<message><source>还没有置顶消息</source><translation>No pinned messages yet</translation></message>
<message><source>这条置顶没有预览</source><translation>This pin has no preview</translation></message>
<message><source>清空聊天记录</source><translation>Clear chat history</translation></message>
<message><source>这个群在你这边的聊天记录会被清掉。</source><translation>Your chat history of this group will be cleared.</translation></message>
<message><source>已清空聊天记录</source><translation>Chat history cleared</translation></message>
<message><source>到期后，消息和小提示都会清掉</source><translation>When time runs out, messages and notices are cleared</translation></message>
<message><source>自动清理由群主或管理员设置，到期后消息和小提示都会清掉</source><translation>Auto-delete is set by the owner or admins; when time runs out, messages and notices are cleared</translation></message>
<message><source>全部清理</source><translation>Clear all</translation></message>
<message><source>谁可以邀请</source><translation>Who can invite</translation></message>
<message><source>只能群主邀请</source><translation>Owner only</translation></message>
<message><source>只能群主和管理员邀请</source><translation>Owner and admins only</translation></message>
<message><source>群主、管理员和成员都可以邀请</source><translation>Owner, admins and members</translation></message>
<message><source>谁可以踢人</source><translation>Who can remove people</translation></message>
<message><source>只有群主</source><translation>Owner only</translation></message>
<message><source>群主和管理员</source><translation>Owner and admins</translation></message>
<message><source>谁可以禁言</source><translation>Who can mute</translation></message>
<message><source>谁可以清理消息</source><translation>Who can clear messages</translation></message>
<message><source>清空全部和删除单独一条，一起开放或关闭</source><translation>Clearing all and deleting single messages are allowed or blocked together</translation></message>
<message><source>成员能看到什么</source><translation>What members can see</translation></message>
<message><source>能看到群成员和 ID，并能直接加好友</source><translation>Members and IDs, and can add them as friends directly</translation></message>
<message><source>能看到群成员，但看不到 ID</source><translation>Members, but not their IDs</translation></message>
<message><source>看不到其他群成员</source><translation>No other members</translation></message>
<message><source>消息表情</source><translation>Message reactions</translation></message>
<message><source>关闭后，群成员不能给消息加表情</source><translation>When off, members can&apos;t react to messages</translation></message>
<message><source>消息是否可更正</source><translation>Allow editing messages</translation></message>
<message><source>关闭后，5 分钟内也不能修改已发送的消息</source><translation>When off, sent messages can&apos;t be edited, even within 5 minutes</translation></message>
<message><source>好友备注</source><translation>Friend alias</translation></message>
<message><source>只有你能看到</source><translation>Only you can see it</translation></message>
<message><source>保存</source><translation>Save</translation></message>
<message><source>群名称</source><translation>Group name</translation></message>
<message><source>填写群名称</source><translation>Enter group name</translation></message>
<message><source>群简介</source><translation>Group description</translation></message>
<message><source>写一点群介绍，也可以留空</source><translation>Write a short group introduction, or leave it empty</translation></message>
<message><source>结束会话</source><translation>End session</translation></message>
<message><source>「%s」会退出这个账号，需要重新登录。</source><translation>“%s” will be signed out of this account.</translation></message>
<message><source>结束其他会话</source><translation>End other sessions</translation></message>
<message><source>其他设备会退出这个账号。这台设备保持登录。</source><translation>Other devices will be signed out of this account. This device stays signed in.</translation></message>
<message><source>登录设备</source><translation>Signed-in devices</translation></message>
<message><source>当前设备</source><translation>Current device</translation></message>
<message><source>这台设备</source><translation>This device</translation></message>
<message><source>当前会话</source><translation>Current session</translation></message>
<message><source>其他设备</source><translation>Other devices</translation></message>
<message><source>没有其他设备登录这个账号。手机、电脑和网页可以同时在线，消息都会收到。</source><translation>No other devices are signed in. Phone, computer and web can be online at the same time, and all of them receive messages.</translation></message>
<message><source>清理 30 天未活跃的设备</source><translation>Remove devices inactive for 30 days</translation></message>
<message><source>结束</source><translation>End</translation></message>
<message><source>这台</source><translation>This one</translation></message>
<message><source>可能已失效</source><translation>May have expired</translation></message>
<message><source>编号 %s</source><translation>ID %s</translation></message>
<message><source>改个名字</source><translation>Rename</translation></message>
<message><source>结束这个会话</source><translation>End this session</translation></message>
<message><source>当前这台设备</source><translation>This device</translation></message>
<message><source>型号 %s</source><translation>Model %s</translation></message>
<message><source>应用 %s</source><translation>App %s</translation></message>
<message><source>首次记录 %s</source><translation>First seen %s</translation></message>
<message><source>清理未活跃设备</source><translation>Remove inactive devices</translation></message>
<message><source>超过 30 天没有活跃的设备会从这个列表里去掉。这台设备会保留。</source><translation>Devices inactive for more than 30 days will be removed from this list. This device is kept.</translation></message>
<message><source>最近登录</source><translation>Last sign-in</translation></message>
<message><source>今天 %s</source><translation>Today %s</translation></message>
<message><source>%s月%s日 %s</source><translation>%s/%s %s</translation></message>
<message><source>设备名称</source><translation>Device name</translation></message>
<message><source>例如家里的、公司 iPad</source><translation>e.g. Home, Work iPad</translation></message>
<message><source>搜索</source><translation>Search</translation></message>
<message><source>没有找到</source><translation>Nothing found</translation></message>
<message><source>邀请</source><translation>Invite</translation></message>
<message><source>群主设置了不显示其他成员</source><translation>The owner has hidden the other members</translation></message>
<message><source>还没有其他成员</source><translation>No other members yet</translation></message>
<message><source>[图片]</source><translation>[Photo]</translation></message>
<message><source>[视频]</source><translation>[Video]</translation></message>
<message><source>[语音]</source><translation>[Voice]</translation></message>
<message><source>[文件]</source><translation>[File]</translation></message>
<message><source>你们现在已经是好友了</source><translation>You&apos;re friends now</translation></message>
<message><source>你们现在成为了好友</source><translation>You&apos;re friends now</translation></message>
<message><source>开始聊天</source><translation>Start chatting</translation></message>
<message><source>离线</source><translation>Offline</translation></message>
<message><source>在线</source><translation>Online</translation></message>
<message><source>网络</source><translation>network</translation></message>
<message><source>网络异常</source><translation>Network error</translation></message>
<message><source>新的朋友</source><translation>New friends</translation></message>
<message><source>有人申请加您好友</source><translation>Someone wants to add you as a friend</translation></message>
<message><source>%s通过了您的好友申请</source><translation>%s accepted your friend request</translation></message>
<message><source>已很久不上线</source><translation>Last seen a long time ago</translation></message>
<message><source>最近曾上线</source><translation>Last seen recently</translation></message>
<message><source>我</source><translation>Me</translation></message>
<message><source>你已被禁言</source><translation>You&apos;ve been muted</translation></message>
<message><source>全员禁言中</source><translation>Everyone is muted</translation></message>
<message><source>对方在您的黑名单中，不能发送消息</source><translation>This person is on your block list; you can&apos;t send messages</translation></message>
<message><source>您已被加入黑名单，不能发送消息</source><translation>You&apos;ve been blocked and can&apos;t send messages</translation></message>
<message><source>对方开启了进群保护，无法邀请</source><translation>They have invite protection on and can&apos;t be invited</translation></message>
<message><source>%s 开启了进群保护，无法邀请</source><translation>%s has invite protection on</translation></message>
<message><source>已把进群邀请发到对方的聊天里</source><translation>The group invite was sent to their chat</translation></message>
<message><source>已把进群邀请发到他们的聊天里</source><translation>The group invite was sent to their chats</translation></message>
<message><source>已邀请</source><translation>Invited</translation></message>
<message><source>等待对方确认加入</source><translation>Waiting for them to join</translation></message>
<message><source>正在加入…</source><translation>Joining…</translation></message>
<message><source>已经在这个群里</source><translation>Already in this group</translation></message>
<message><source>已加入群聊</source><translation>Joined the group chat</translation></message>
<message><source>已加入「%s」</source><translation>Joined “%s”</translation></message>
<message><source>暂时不能加入这个群</source><translation>Can&apos;t join this group right now</translation></message>
<message><source>这个群已经解散</source><translation>This group has been disbanded</translation></message>
<message><source>没有这个群</source><translation>No such group</translation></message>
<message><source>这个群已经满了</source><translation>This group is full</translation></message>
<message><source>邀请人已经不在这个群里</source><translation>The inviter is no longer in this group</translation></message>
<message><source>没有这条邀请</source><translation>No such invite</translation></message>
<message><source>邀请已失效，需要重新邀请</source><translation>The invite has expired; a new invite is needed</translation></message>
<message><source>还不在这个群里</source><translation>Not in this group yet</translation></message>
<message><source>先成为好友才能发消息</source><translation>Become friends first to send messages</translation></message>
<message><source>网关</source><translation>gateway</translation></message>
<message><source>中断</source><translation>interrupted</translation></message>
<message><source>连接</source><translation>connection</translation></message>
<message><source>你已经被对方拉黑</source><translation>You&apos;ve been blocked by them</translation></message>
<message><source>重新发送</source><translation>Resend</translation></message>
<message><source>这条消息没有发出去。要再发送一次吗？</source><translation>This message wasn&apos;t sent. Send it again?</translation></message>
<message><source>发送</source><translation>Send</translation></message>
<message><source>文件已经不在这台设备上，不能重发</source><translation>The file is no longer on this device and can&apos;t be resent</translation></message>
<message><source>文件选好之后又改动过，不能重发。请重新选择这个文件发送</source><translation>The file has changed since it was picked and can&apos;t be resent. Pick it again to send it</translation></message>
<message><source>网络异常，请检查</source><translation>Network error. Please check your connection</translation></message>
<message><source>正在发送别的内容</source><translation>Sending something else</translation></message>
<message><source>图片打不开</source><translation>Image can&apos;t be opened</translation></message>
<message><source>图片太大，无法处理</source><translation>The image is too large to process</translation></message>
<message><source>图片太大，压完还超过 12 MB</source><translation>The image is too large: still over 12 MB after compression</translation></message>
<message><source>文件太大，先压小一点</source><translation>The file is too large. Make it smaller first</translation></message>
<message><source>发送失败，点红色感叹号重试</source><translation>Failed to send. Click the red exclamation mark to retry</translation></message>
<message><source>图片和视频</source><translation>Photos &amp; videos</translation></message>
<message><source>拍照</source><translation>Take photo</translation></message>
<message><source>拍小视频</source><translation>Record short video</translation></message>
<message><source>没有可以发送的内容</source><translation>Nothing to send</translation></message>
<message><source>这条已经置顶了</source><translation>This is already pinned</translation></message>
<message><source>最多同时置顶 20 条</source><translation>Up to 20 pins at a time</translation></message>
<message><source>群信息还在同步</source><translation>Group info is still syncing</translation></message>
<message><source>%s 置顶了「%s」</source><translation>%s pinned “%s”</translation></message>
<message><source>已置顶到群里</source><translation>Pinned in the group</translation></message>
<message><source>已取消置顶</source><translation>Unpinned</translation></message>
<message><source>已置顶</source><translation>Pinned</translation></message>
<message><source>这条消息已经不能修改</source><translation>This message can no longer be edited</translation></message>
<message><source>已超过 5 分钟，不能修改</source><translation>More than 5 minutes have passed; it can&apos;t be edited</translation></message>
<message><source>消息不能是空的</source><translation>Message can&apos;t be empty</translation></message>
<message><source>已发送申请，对方同意后会出现在好友里</source><translation>Request sent. They&apos;ll appear in your friends once they accept</translation></message>
<message><source>已同意</source><translation>Accepted</translation></message>
<message><source>已拒绝</source><translation>Declined</translation></message>
<message><source>打开通知</source><translation>Turn on notifications</translation></message>
<message><source>已开启免打扰</source><translation>Muted</translation></message>
<message><source>已关闭免打扰</source><translation>Unmuted</translation></message>
<message><source>删除聊天记录</source><translation>Delete chat history</translation></message>
<message><source>查看群资料</source><translation>View group info</translation></message>
<message><source>语音通话</source><translation>Voice call</translation></message>
<message><source>视频通话</source><translation>Video call</translation></message>
<message><source>拉入黑名单</source><translation>Block</translation></message>
<message><source>只有群主和有权限的管理员可以清理</source><translation>Only the owner and admins with permission can clear</translation></message>
<message><source>群里的消息会全部清掉。</source><translation>All messages in the group will be cleared.</translation></message>
<message><source>是否清空聊天记录</source><translation>Clear chat history?</translation></message>
<message><source>收藏夹里的消息会全部清掉。</source><translation>All messages in Saved Messages will be cleared.</translation></message>
<message><source>删除全部记录</source><translation>Delete all</translation></message>
<message><source>删除我的聊天记录</source><translation>Delete my messages</translation></message>
<message><source>删除对方聊天记录</source><translation>Delete their messages</translation></message>
<message><source>只删除你发出的消息。对方发出的消息还在。</source><translation>Only the messages you sent are deleted. Their messages stay.</translation></message>
<message><source>只删除对方发出的消息。你发出的消息还在。</source><translation>Only the messages they sent are deleted. Your messages stay.</translation></message>
<message><source>群里的聊天记录会从你这里清掉。</source><translation>The group&apos;s chat history will be cleared on your side.</translation></message>
<message><source>你和对方两边的全部聊天记录都会删除。</source><translation>All chat history on both sides will be deleted.</translation></message>
<message><source>这条内容不在当前记录里</source><translation>This message isn&apos;t in the current history</translation></message>
<message><source>清空了聊天记录</source><translation>Cleared chat history</translation></message>
<message><source>%s 清空了聊天记录</source><translation>%s cleared chat history</translation></message>
<message><source>已删除好友，聊天记录已清除</source><translation>Friend deleted and chat history cleared</translation></message>
<message><source>双方都不能再发消息。对方会从聊天列表和好友里消失，聊天记录会保留，之后只能在黑名单里找到。</source><translation>Neither of you can send messages any more. They&apos;ll disappear from your chat list and friends; the chat history is kept, and they can then only be found in the block list.</translation></message>
<message><source>确定把「%s」拉入黑名单？</source><translation>Block “%s”?</translation></message>
<message><source>已拉入黑名单</source><translation>Blocked</translation></message>
<message><source>已经在黑名单里</source><translation>Already blocked</translation></message>
<message><source>对方已被你拉黑</source><translation>You&apos;ve blocked them</translation></message>
<message><source>拉黑没有成功</source><translation>Couldn&apos;t block</translation></message>
<message><source>已解除黑名单</source><translation>Unblocked</translation></message>
<message><source>没有会话记录</source><translation>No chat history</translation></message>
<message><source>取消置顶</source><translation>Unpin</translation></message>
<message><source>置顶</source><translation>Pin</translation></message>
<message><source>从列表移除</source><translation>Remove from list</translation></message>
<message><source>最多只能置顶10条</source><translation>You can pin at most 10</translation></message>
<message><source>删除对话</source><translation>Delete chat</translation></message>
<message><source>已删除对话，聊天记录已清除</source><translation>Chat deleted and history cleared</translation></message>
<message><source>发消息</source><translation>Message</translation></message>
<message><source>还在上传</source><translation>Still uploading</translation></message>
<message><source>文件还在上传</source><translation>The file is still uploading</translation></message>
<message><source>还没有可以转发的好友或群</source><translation>No friends or groups to forward to yet</translation></message>
<message><source>转发自 %s</source><translation>Forwarded from %s</translation></message>
<message><source>查看详情</source><translation>View details</translation></message>
<message><source>把「%s」转发到「%s」？</source><translation>Forward “%s” to “%s”?</translation></message>
<message><source>已转发到 %s</source><translation>Forwarded to %s</translation></message>
<message><source>把 %s 条消息转发到「%s」？</source><translation>Forward %s messages to “%s”?</translation></message>
<message><source>只能删除自己的消息</source><translation>You can only delete your own messages</translation></message>
<message><source>同时删除对方的消息</source><translation>Also delete for the other person</translation></message>
<message><source>为所有人删除</source><translation>Delete for everyone</translation></message>
<message><source>同时删除这些人在本群的全部消息</source><translation>Also delete all of these people&apos;s messages in this group</translation></message>
<message><source>同时删除此人在本群的全部消息</source><translation>Also delete all of this person&apos;s messages in this group</translation></message>
<message><source>是否删除所选消息？</source><translation>Delete the selected messages?</translation></message>
<message><source>是否删除这条消息？</source><translation>Delete this message?</translation></message>
<message><source>有消息还在同步，稍后再删</source><translation>Some messages are still syncing. Delete them later</translation></message>
<message><source>您已经在通话中啦！</source><translation>You&apos;re already in a call!</translation></message>
<message><source>删除这条提示？</source><translation>Delete this notice?</translation></message>
<message><source>群里的人都会看不到这条提示。</source><translation>No one in the group will see this notice.</translation></message>
<message><source>复制</source><translation>Copy</translation></message>
<message><source>全选</source><translation>Select all</translation></message>
<message><source>已复制</source><translation>Copied</translation></message>
<message><source>修改</source><translation>Edit</translation></message>
<message><source>谁看过</source><translation>Seen by</translation></message>
<message><source>还没有其他人看过</source><translation>No one else has seen it yet</translation></message>
<message><source>在群里置顶</source><translation>Pin in group</translation></message>
<message><source>选择</source><translation>Select</translation></message>
<message><source>下载合集</source><translation>Download album</translation></message>
<message><source>还不能保存</source><translation>Can&apos;t save yet</translation></message>
<message><source>已开始下载 %s 个</source><translation>Started downloading %s</translation></message>
<message><source>已保存 %s 个到相册</source><translation>Saved %s to Photos</translation></message>
<message><source>群主关闭了消息表情</source><translation>The owner turned off message reactions</translation></message>
<message><source>有一台 %s 刚刚登录</source><translation>A %s just signed in</translation></message>
<message><source>%s 台设备同时在线</source><translation>%s devices online</translation></message>
<message><source>%s · 另有 %s 台</source><translation>%s · +%s more</translation></message>
<message><source>已退出登录</source><translation>Signed out</translation></message>
<message><source>这个设备已在其他设备上被结束会话。</source><translation>This device&apos;s session was ended from another device.</translation></message>
<message><source>退出登录</source><translation>Sign out</translation></message>
<message><source>退出「%s」后，会切到另一个已登录的账号。</source><translation>After leaving “%s”, you&apos;ll switch to another signed-in account.</translation></message>
<message><source>退出「%s」后，会回到登录页。</source><translation>After leaving “%s”, you&apos;ll return to the sign-in screen.</translation></message>
<message><source>切换账号</source><translation>Switch account</translation></message>
<message><source>切换账号会切断当前通话，是否确认</source><translation>Switching accounts will end the current call. Continue?</translation></message>
<message><source>添加账号会切断当前通话，是否确认</source><translation>Adding an account will end the current call. Continue?</translation></message>
<message><source>当前通话会被挂断。</source><translation>The current call will be hung up.</translation></message>
<message><source>最多同时登录 %s 个账号</source><translation>You can stay signed in to %s accounts</translation></message>
<message><source> · 禁言</source><translation> · muted</translation></message>
<message><source>还不是好友</source><translation>Not friends yet</translation></message>
<message><source>聊天</source><translation>Chats</translation></message>
<message><source>会话会出现在这里</source><translation>Your chats will appear here</translation></message>
<message><source>[语音] %s</source><translation>[Voice] %s</translation></message>
<message><source>好友</source><translation>Friends</translation></message>
<message><source>%s 位好友</source><translation>%s friends</translation></message>
<message><source>还没有好友。点右上角加号，用对方的用户 ID 添加。</source><translation>No friends yet. Click the plus at the top right to add someone by their user ID.</translation></message>
<message><source>设置</source><translation>Settings</translation></message>
<message><source>设置个性签名</source><translation>Set a bio</translation></message>
<message><source>通知和声音</source><translation>Notifications &amp; sounds</translation></message>
<message><source>提示音、系统通知和免打扰</source><translation>Sounds, system notifications and mute</translation></message>
<message><source>密码和绑定邮箱</source><translation>Password &amp; linked email</translation></message>
<message><source>隐私</source><translation>Privacy</translation></message>
<message><source>%s 人</source><translation>%s people</translation></message>
<message><source>外观</source><translation>Appearance</translation></message>
<message><source>浅色、深色或跟随系统</source><translation>Light, dark or follow the system</translation></message>
<message><source>%s 个文件正在下载</source><translation>%s files downloading</translation></message>
<message><source>%s 个文件</source><translation>%s files</translation></message>
<message><source>提示声音</source><translation>Sound</translation></message>
<message><source>新消息使用系统通知铃声。会话免打扰时不会响。</source><translation>New messages use the system notification sound. Muted chats stay silent.</translation></message>
<message><source>系统通知</source><translation>System notifications</translation></message>
<message><source>在通知栏显示横幅。关掉后仍能在会话里看到新消息。</source><translation>Show banners in the notification area. When off, you still see new messages in the chat.</translation></message>
<message><source>来电铃声</source><translation>Ringtone</translation></message>
<message><source>别人打给你、你打给别人时都用这首。</source><translation>Used both when someone calls you and when you call someone.</translation></message>
<message><source>跟随系统</source><translation>System</translation></message>
<message><source>浅色</source><translation>Light</translation></message>
<message><source>深色</source><translation>Dark</translation></message>
<message><source>新建</source><translation>New</translation></message>
<message><source>创建新群</source><translation>New group</translation></message>
<message><source>正在输入%s</source><translation> typing%s</translation></message>
<message><source>和</source><translation>and</translation></message>
<message><source>草稿：</source><translation>Draft: </translation></message>
<message><source>选择一个聊天开始发消息</source><translation>Select a chat to start messaging</translation></message>
<message><source>置顶消息 %s/%s</source><translation>Pinned message %s/%s</translation></message>
<message><source>上一条</source><translation>Previous</translation></message>
<message><source>下一条</source><translation>Next</translation></message>
<message><source>原消息已删除</source><translation>The original message was deleted</translation></message>
<message><source>原消息不在当前记录里</source><translation>The original message isn&apos;t in the current history</translation></message>
<message><source>转发自 </source><translation>Forwarded from </translation></message>
<message><source>转发自</source><translation>Forwarded from</translation></message>
<message><source>已选择 %s 条消息</source><translation>%s selected</translation></message>
<message><source>更多</source><translation>More</translation></message>
<message><source>修改消息</source><translation>Edit message</translation></message>
<message><source>回复 %s：%s</source><translation>Reply to %s: %s</translation></message>
<message><source>修改文字说明…</source><translation>Edit caption…</translation></message>
<message><source>写消息…</source><translation>Write a message…</translation></message>
<message><source>昵称 %s · ID %s</source><translation>%s · ID %s</translation></message>
<message><source>可被搜索</source><translation>Searchable</translation></message>
<message><source>不可被搜索</source><translation>Not searchable</translation></message>
<message><source>直接加我</source><translation>Add me directly</translation></message>
<message><source>拒绝申请</source><translation>Decline requests</translation></message>
<message><source>需要同意</source><translation>Requires approval</translation></message>
<message><source>常用</source><translation>Frequently used</translation></message>
<message><source>等待对方确认</source><translation>Waiting for them to confirm</translation></message>
<message><source>已加入</source><translation>Joined</translation></message>
<message><source>加入</source><translation>Join</translation></message>
<message><source>进群邀请</source><translation>Group invite</translation></message>
<message><source>邀请你加入群聊</source><translation>Invites you to a group chat</translation></message>
<message><source>请输入对方的用户 ID</source><translation>Enter the other person&apos;s user ID</translation></message>
<message><source>这是你自己的用户 ID</source><translation>This is your own user ID</translation></message>
<message><source>输入对方的用户 ID。邮箱不公开，不能用来搜索。</source><translation>Enter the other person&apos;s user ID. Email addresses aren&apos;t public and can&apos;t be searched.</translation></message>
<message><source>查找中</source><translation>Searching</translation></message>
<message><source>查找</source><translation>Find</translation></message>
<message><source>打招呼，对方同意后会成为第一条消息</source><translation>Say hello; once they accept, it becomes the first message</translation></message>
<message><source>发送中</source><translation>Sending</translation></message>
<message><source>发送好友申请</source><translation>Send friend request</translation></message>
<message><source>请填写群名称</source><translation>Please enter a group name</translation></message>
<message><source>创建群组</source><translation>New group</translation></message>
<message><source>选择好友。也可以先不选，建成空群。</source><translation>Choose friends, or skip this and create an empty group.</translation></message>
<message><source>还没有好友，可以先建空群</source><translation>No friends yet; you can create an empty group first</translation></message>
<message><source>创建中</source><translation>Creating</translation></message>
<message><source>创建</source><translation>Create</translation></message>
<message><source>转发到</source><translation>Forward to</translation></message>
<message><source>正在录音 %s</source><translation>Recording %s</translation></message>
<message><source>还剩 %s 秒</source><translation>%s seconds left</translation></message>
<message><source>松手结束</source><translation>Release to finish</translation></message>
<message><source>信号优</source><translation>Excellent signal</translation></message>
<message><source>信号不佳</source><translation>Weak signal</translation></message>
<message><source>信号很差</source><translation>Very poor signal</translation></message>
<message><source>信号不可用</source><translation>No signal</translation></message>
<message><source>呼叫没发出去</source><translation>The call couldn&apos;t be placed</translation></message>
<message><source>接通信号没发出去</source><translation>The answer signal couldn&apos;t be sent</translation></message>
<message><source>需要麦克风和相机权限才能通话</source><translation>Calls need microphone and camera permission</translation></message>
<message><source>需要麦克风权限才能通话</source><translation>Calls need microphone permission</translation></message>
<message><source>媒体连不上，请再试一次</source><translation>Media can&apos;t connect. Please try again</translation></message>
<message><source>约 %s</source><translation>~%s</translation></message>
<message><source>这里没有可选择的内容</source><translation>Nothing to select here</translation></message>
<message><source>没有相机权限</source><translation>No camera access</translation></message>
<message><source>没有相册权限</source><translation>No photos access</translation></message>
<message><source>没有麦克风权限</source><translation>No microphone access</translation></message>
<message><source>没有权限</source><translation>No permission</translation></message>
<message><source>请求超时，请稍后再试</source><translation>The request timed out. Please try again later</translation></message>
<message><source>登录已失效，请重新登录</source><translation>Your session has expired. Please sign in again</translation></message>
<message><source>你们已经是好友</source><translation>You&apos;re already friends</translation></message>
<message><source>填写的内容不对</source><translation>Some of what you entered isn&apos;t right</translation></message>
<message><source>没有找到这条记录</source><translation>This record couldn&apos;t be found</translation></message>
<message><source>你们还不是好友</source><translation>You aren&apos;t friends yet</translation></message>
<message><source>群主已开启全员禁言</source><translation>The group owner has muted everyone</translation></message>
<message><source>没有这个权限</source><translation>You don&apos;t have permission to do that</translation></message>
<message><source>已经存在了</source><translation>It already exists</translation></message>
<message><source>登录已过期，请重新登录</source><translation>Your sign-in has expired. Please sign in again</translation></message>
<message><source>这个账号已在其他设备登录</source><translation>This account signed in on another device</translation></message>
<message><source>需要重新登录</source><translation>Sign in again</translation></message>
<message><source>在这里重新登录</source><translation>Sign in here again</translation></message>
<message><source>「%s」已在其他设备登录。在这里重新登录后，那台设备会退出登录。</source><translation>“%s” was signed in on another device. If you sign in here again, that device will be signed out.</translation></message>
<message><source>重新登录</source><translation>Sign in again</translation></message>
<message><source>同时在线设备太多了</source><translation>Too many devices are online at once</translation></message>
<message><source>服务器忙，请稍后再试</source><translation>The server is busy. Please try again later</translation></message>
<message><source>文件已过期</source><translation>The file has expired</translation></message>
<message><source>发送太频繁，稍后再试</source><translation>Sending too often. Try again later</translation></message>
<message><source>验证码已过期，请重新发送</source><translation>The code has expired. Please send a new one</translation></message>
<message><source>验证码已使用，请重新发送</source><translation>The code has been used. Please send a new one</translation></message>
<message><source>验证码不对</source><translation>Wrong code</translation></message>
<message><source>别人加我</source><translation>Received</translation></message>
<message><source>我添加的</source><translation>Sent</translation></message>
<message><source>还没有人加你</source><translation>No one has added you yet</translation></message>
<message><source>还没有添加记录</source><translation>No requests sent yet</translation></message>
<message><source>同意</source><translation>Accept</translation></message>
<message><source>对方已同意</source><translation>Accepted</translation></message>
<message><source>对方已拒绝</source><translation>Declined</translation></message>
<message><source>待同意</source><translation>Pending</translation></message>
<message><source>等待验证</source><translation>Awaiting approval</translation></message>
<message><source>还没有群。点右上角加号可以创建。</source><translation>No groups yet. Click the plus at the top right to create one.</translation></message>
<message><source>自己创建</source><translation>Created by me</translation></message>
<message><source>允许通过用户 ID 找到我</source><translation>Let people find me by user ID</translation></message>
<message><source>关掉之后，别人用你的 ID 也搜索不到你。</source><translation>When off, others can&apos;t find you even with your ID.</translation></message>
<message><source>别人添加我</source><translation>When people add me</translation></message>
<message><source>需要我同意</source><translation>Require my approval</translation></message>
<message><source>对方的打招呼会留在申请里，同意后成为第一条消息。</source><translation>Their greeting stays in the request and becomes the first message once you accept.</translation></message>
<message><source>不需要同意，直接加我</source><translation>No approval; add me directly</translation></message>
<message><source>打开应用后会自动通过，打招呼成为第一条消息。</source><translation>Accepted automatically when you open the app; the greeting becomes the first message.</translation></message>
<message><source>拒绝所有申请</source><translation>Decline all requests</translation></message>
<message><source>别人不能把你加为好友。</source><translation>Others can&apos;t add you as a friend.</translation></message>
<message><source>别人拉我进群</source><translation>When people add me to groups</translation></message>
<message><source>可以直接拉我进群</source><translation>Add me to groups directly</translation></message>
<message><source>好友邀请后，你会马上出现在群里。</source><translation>When a friend invites you, you appear in the group right away.</translation></message>
<message><source>要我点邀请才进群</source><translation>I join only after clicking the invite</translation></message>
<message><source>对方会把邀请发到你们的聊天里，你点气泡后才加入。</source><translation>They send the invite to your chat, and you join after clicking the bubble.</translation></message>
<message><source>不允许邀请我进群</source><translation>Don&apos;t allow group invites</translation></message>
<message><source>别人邀请时会看到你开启了进群保护。</source><translation>People who invite you will see that you have invite protection on.</translation></message>
<message><source>群组「%s」</source><translation>group “%s”</translation></message>
<message><source>%s 创建了%s</source><translation>%s created %s</translation></message>
<message><source>群成员：%s</source><translation>Members: %s</translation></message>
<message><source>未接听</source><translation>Missed</translation></message>
<message><source>通话结束  通话时间 %s</source><translation>Call ended, duration %s</translation></message>
<message><source>已取消</source><translation>Cancelled</translation></message>
<message><source>通话中断  通话时间 %s</source><translation>Call dropped, duration %s</translation></message>
<message><source>去电</source><translation>Outgoing call</translation></message>
<message><source>来电</source><translation>Incoming call</translation></message>
<message><source>1小时只能获取10次验证码，请稍后再试</source><translation>Only 10 verification codes can be requested per hour. Please try again later</translation></message>
<message><source>请 %s 秒后再获取验证码</source><translation>Wait %s seconds before requesting another code</translation></message>
<message><source>正式服务</source><translation>Production</translation></message>
<message><source>测试服务</source><translation>Test service</translation></message>
<message><source>测试</source><translation>Test</translation></message>
<message><source>请在浏览器里允许使用麦克风</source><translation>Please allow microphone access in your browser</translation></message>
<message><source>网页上不能用其他应用打开</source><translation>Opening with another app isn&apos;t possible on the web</translation></message>
<message><source>读取文件失败</source><translation>Couldn&apos;t read the file</translation></message>
<message><source>网页请重新下载</source><translation>On the web, please download it again</translation></message>
<message><source>没有录到声音</source><translation>No sound was recorded</translation></message>
<message><source>varint 过长</source><translation>varint too long</translation></message>
<message><source>varint 被截断</source><translation>varint truncated</translation></message>
<message><source>字段被截断</source><translation>Field truncated</translation></message>
<message><source>不支持的 protobuf 类型 %s</source><translation>Unsupported protobuf type %s</translation></message>
<message><source>[GIF动图]</source><translation>[GIF]</translation></message>
<message><source>[文件] %s</source><translation>[File] %s</translation></message>
<message><source>图片</source><translation>Image</translation></message>
<message><source>%s 邀请 %s 加入了群组</source><translation>%s invited %s to the group</translation></message>
<message><source>%s 加入了群组</source><translation>%s joined the group</translation></message>
<message><source>%s 把本群改为公开群，拿到群链接的人都能加入</source><translation>%s made this a public group: anyone with the group link can join</translation></message>
<message><source>%s 把本群改为私有群，之前的群链接和邀请都已失效</source><translation>%s made this a private group: earlier group links and invites no longer work</translation></message>
<message><source>%s 移出</source><translation>Removed %s</translation></message>
<message><source>[公开群] %s</source><translation>[Public group] %s</translation></message>
<message><source>[公开频道] %s</source><translation>[Public channel] %s</translation></message>
<message><source>[私有频道邀请] %s</source><translation>[Private channel invite] %s</translation></message>
<message><source>[私有频道邀请] %s，请升级 Mivora 后查看</source><translation>[Private channel invite] %s — update Mivora to open it</translation></message>
<message><source>「%s」会离开这个频道，之后也不能再加入，除非你在「已移出」里允许他，或单独给他发邀请卡片。</source><translation>“%s” will be removed and can’t join again unless you allow them under Removed or send them an invite card.</translation></message>
<message><source>「%s」可以重新加入这个频道（不会自动加回来）。</source><translation>“%s” will be able to join this channel again (they aren’t added back automatically).</translation></message>
<message><source>之前发出的邀请卡片都会失效。已经加入的订阅者不受影响。</source><translation>Invite cards sent earlier will stop working. Subscribers who already joined are not affected.</translation></message>
<message><source>之前发出的邀请卡片都会失效。群里的成员不受影响。</source><translation>Invite cards sent earlier will stop working. Group members are not affected.</translation></message>
<message><source>你已被移出这个频道，不能再加入</source><translation>You were removed from this channel and can&apos;t join again</translation></message>
<message><source>你没有邀请别人进这个群的权限</source><translation>You don&apos;t have permission to invite people to this group</translation></message>
<message><source>你被移出过这个群，需要群成员重新邀请</source><translation>You were removed from this group; a member needs to invite you again</translation></message>
<message><source>允许</source><translation>Allow</translation></message>
<message><source>允许再加入</source><translation>Allow to join again</translation></message>
<message><source>公开群</source><translation>Public group</translation></message>
<message><source>公开群：拿到群链接或群名片的人都能直接加入</source><translation>Public group: anyone with the group link or group card can join directly</translation></message>
<message><source>公开频道：拿到链接或频道名片的人都能加入</source><translation>Public channel: anyone with the link or channel card can join</translation></message>
<message><source>公开：拿到链接或频道名片的人都能查看和加入</source><translation>Public: anyone with the link or channel card can view and join</translation></message>
<message><source>分享群聊</source><translation>Share group</translation></message>
<message><source>切换</source><translation>Switch</translation></message>
<message><source>切换后，之前发出的群链接、二维码和邀请卡片全部失效，别人再点会提示邀请已过期。群里的成员不受影响。</source><translation>After switching, group links, QR codes and invite cards sent earlier all stop working, and anyone who clicks them is told the invite has expired. Group members are not affected.</translation></message>
<message><source>切换后，之前发出的邀请链接、二维码和邀请卡片全部失效，别人再点会提示邀请已过期。已经加入的订阅者不受影响。</source><translation>After switching, invite links, QR codes and invite cards sent earlier all stop working, and anyone who clicks them is told the invite has expired. Subscribers who already joined are not affected.</translation></message>
<message><source>加入太频繁，请稍后再试</source><translation>Joining too often. Please try again later</translation></message>
<message><source>加入群聊</source><translation>Join group chat</translation></message>
<message><source>发送邀请卡片</source><translation>Send invite card</translation></message>
<message><source>发邀请卡片到会话里，只有看到卡片的人能加入；卡片不能转发和复制</source><translation>Send an invite card into a chat; only people who see the card can join, and it can&apos;t be forwarded or copied</translation></message>
<message><source>另一台设备 %s</source><translation>Other device %s</translation></message>
<message><source>另一台设备呼叫中</source><translation>Calling on another device</translation></message>
<message><source>另一台设备通话中</source><translation>In a call on another device</translation></message>
<message><source>正在另一台设备呼叫…</source><translation>Calling on another device…</translation></message>
<message><source>正在另一台设备通话中</source><translation>In a call on another device</translation></message>
<message><source>正在另一台设备通话中  %s</source><translation>In a call on another device  %s</translation></message>
<message><source>正在另一台设备通话中，不能再打电话</source><translation>In a call on another device; you can&apos;t start another call</translation></message>
<message><source>已允许</source><translation>Allowed</translation></message>
<message><source>已改为公开群</source><translation>Changed to a public group</translation></message>
<message><source>已改为私有群</source><translation>Changed to a private group</translation></message>
<message><source>UIKeyInputPageUp</source><translation>Page Up</translation></message>
<message><source>已移出</source><translation>Removed</translation></message>
<message><source>已重置，之前的邀请已失效</source><translation>Reset. Earlier invites no longer work</translation></message>
<message><source>把私有群「%s」的邀请卡片发到「%s」？只有这个会话里的人能用它加入。</source><translation>Send an invite card for the private group “%s” to “%s”? Only people in that chat can use it to join.</translation></message>
<message><source>把私有频道「%s」的邀请卡片发到「%s」？只有这个会话里的人能用它加入。</source><translation>Send an invite card for the private channel “%s” to “%s”? Only people in that chat can use it to join.</translation></message>
<message><source>把群聊「%s」发给「%s」？</source><translation>Send the group “%s” to “%s”?</translation></message>
<message><source>换一个新链接，之前的链接和名片都失效</source><translation>Get a new link; the old link and cards stop working</translation></message>
<message><source>改为公开群</source><translation>Make it a public group</translation></message>
<message><source>改为公开频道</source><translation>Make it a public channel</translation></message>
<message><source>改为私有群</source><translation>Make it a private group</translation></message>
<message><source>改为私有频道</source><translation>Make it a private channel</translation></message>
<message><source>有频道链接，拿到链接或频道名片的人都能查看和加入</source><translation>Has a channel link; anyone with the link or channel card can view and join</translation></message>
<message><source>没有被移出的人</source><translation>No one has been removed</translation></message>
<message><source>没有频道链接，只有收到你邀请卡片的人才能加入</source><translation>No channel link; only people who get your invite card can join</translation></message>
<message><source>私有群</source><translation>Private group</translation></message>
<message><source>私有群邀请</source><translation>Private group invite</translation></message>
<message><source>私有群：没有群链接，只能由成员发邀请卡片</source><translation>Private group: no group link; only members can send invite cards</translation></message>
<message><source>私有邀请卡片不能转发</source><translation>Private invite cards can&apos;t be forwarded</translation></message>
<message><source>私有频道邀请</source><translation>Private channel invite</translation></message>
<message><source>私有频道：没有链接，只能由你发邀请卡片</source><translation>Private channel: no link; only you can send invite cards</translation></message>
<message><source>私有：没有链接，只有收到你邀请卡片的人能加入</source><translation>Private: no link; only people who get your invite card can join</translation></message>
<message><source>等待对方加入</source><translation>Waiting for them to join</translation></message>
<message><source>网页上请发送 80 MB 以内的视频，更大的请用手机发送</source><translation>On the web, please send videos under 80 MB; send larger ones from your phone</translation></message>
<message><source>群会换一个新链接，之前的链接、二维码和群名片都会失效。群里的成员不受影响。</source><translation>The group gets a new link; the old link, QR code and group cards stop working. Group members are not affected.</translation></message>
<message><source>群类型</source><translation>Group type</translation></message>
<message><source>群链接</source><translation>Group link</translation></message>
<message><source>让之前发出的邀请卡片都失效</source><translation>Make invite cards sent earlier stop working</translation></message>
<message><source>该邀请已过期</source><translation>This invite has expired</translation></message>
<message><source>还没有频道。点右上角加号可以新建频道。</source><translation>No channels yet. Click the plus at the top right to create one.</translation></message>
<message><source>这个频道已被管理员禁言</source><translation>This channel was muted by an admin</translation></message>
<message><source>这个频道已被管理员禁言，暂时不能发布</source><translation>This channel was muted by an admin and can&apos;t post for now</translation></message>
<message><source>这个频道已被管理员禁言，暂时不能发布、修改内容和资料。</source><translation>This channel was muted by an admin; posts, edits and info changes are paused for now.</translation></message>
<message><source>这些人被移出了频道，不能再加入。允许之后，他们可以通过链接或你的邀请卡片重新加入。</source><translation>These people were removed from the channel and can&apos;t join again. Once allowed, they can rejoin through the link or your invite card.</translation></message>
<message><source>这张邀请卡片不是发给你的</source><translation>This invite card wasn&apos;t sent to you</translation></message>
<message><source>邀请你加入私有群</source><translation>Invites you to a private group</translation></message>
<message><source>邀请你加入私有频道</source><translation>Invites you to a private channel</translation></message>
<message><source>邀请太频繁，请稍后再试</source><translation>Too many invites. Please try again later</translation></message>
<message><source>邀请好友加入</source><translation>Invite friends to join</translation></message>
<message><source>重置邀请</source><translation>Reset invites</translation></message>
<message><source>频道会换一个新链接，之前的链接、二维码和频道名片都会失效。已经加入的订阅者不受影响。</source><translation>The channel gets a new link; the old link, QR code and channel cards stop working. Subscribers who already joined are not affected.</translation></message>
<message><source>频道链接还没准备好，请稍后再试</source><translation>The channel link isn&apos;t ready yet. Please try again later</translation></message>
<message><source>「%s」会离开这个频道，之后也不能再加入，除非你在「已移出」里允许他。</source><translation>“%s” will be removed and can’t join again unless you allow them under Removed.</translation></message>
<message><source>这个浏览器不能使用麦克风</source><translation>This browser can&apos;t use the microphone</translation></message>
<message><source>这个浏览器不能录音</source><translation>This browser can&apos;t record audio</translation></message>
<message><source>没有找到麦克风</source><translation>No microphone found</translation></message>
<message><source>麦克风正被别的程序占用</source><translation>The microphone is in use by another program</translation></message>
<message><source>浏览器没有让声音播放，请再点一下</source><translation>The browser blocked playback. Please click again</translation></message>
<message><source>这段语音放不了</source><translation>This voice message can&apos;t be played</translation></message>
<message><source>最近聊天</source><translation>Recent chats</translation></message>
<message><source>好友和群</source><translation>Friends and groups</translation></message>
<message><source>选择要发到的聊天</source><translation>Choose a chat to send to</translation></message>
<message><source>发到「%s」</source><translation>To “%s”</translation></message>
<message><source>私有邀请卡片只有发到的这个会话里的人能用来加入。</source><translation>Only people in the chat it was sent to can use a private invite card to join.</translation></message>
<message><source>%s 位数字密码</source><translation>%s-digit passcode</translation></message>
<message><source>4 位数字</source><translation>4 digits</translation></message>
<message><source>6 位数字</source><translation>6 digits</translation></message>
<message><source>两次输入的密码不一致，请重新设置</source><translation>The passcodes don&apos;t match. Please set it again</translation></message>
<message><source>修改锁屏密码</source><translation>Change passcode</translation></message>
<message><source>全部退出</source><translation>Sign out of all</translation></message>
<message><source>关闭后，打开 Mivora 不再需要密码，通知会重新显示消息内容。</source><translation>When off, opening Mivora no longer needs a passcode, and notifications show message content again.</translation></message>
<message><source>关闭锁屏密码</source><translation>Turn off passcode</translation></message>
<message><source>再输入一次</source><translation>Enter it again</translation></message>
<message><source>密码不对，还可以试 %s 次</source><translation>Wrong passcode. %s tries left.</translation></message>
<message><source>密码只保存在这台设备上，不会同步，换手机不会带过去。</source><translation>The passcode is kept only on this device. It isn&apos;t synced, so another computer won&apos;t have it.</translation></message>
<message><source>已开启 · %s</source><translation>On · %s</translation></message>
<message><source>开启后，离开 Mivora 一段时间再回来，需要输入密码或用面容、指纹解锁。</source><translation>When on, after leaving Mivora for a while you need the passcode, face or fingerprint to unlock it.</translation></message>
<message><source>开启后，离开 Mivora 一段时间再回来，需要输入密码解锁。</source><translation>When on, after leaving Mivora for a while you need the passcode to unlock it.</translation></message>
<message><source>忘记密码只能退出这台设备上的全部账号，再重新登录。</source><translation>If you forget the passcode, the only option is to sign out of all accounts on this device and sign in again.</translation></message>
<message><source>忘记密码？</source><translation>Forgot passcode?</translation></message>
<message><source>忘记锁屏密码？</source><translation>Forgot your passcode?</translation></message>
<message><source>打开 Mivora 时需要输入密码</source><translation>Require a passcode to open Mivora</translation></message>
<message><source>指纹或面部解锁</source><translation>Fingerprint or face unlock</translation></message>
<message><source>有新消息</source><translation>New messages</translation></message>
<message><source>正在退出所有账号…</source><translation>Signing out of all accounts…</translation></message>
<message><source>用%s解锁</source><translation>Unlock with %s</translation></message>
<message><source>确认是你本人</source><translation>Confirm it&apos;s you</translation></message>
<message><source>离开 1 分钟后</source><translation>After 1 minute away</translation></message>
<message><source>离开 30 分钟后</source><translation>After 30 minutes away</translation></message>
<message><source>离开 5 分钟后</source><translation>After 5 minutes away</translation></message>
<message><source>离开 Mivora（切到后台或别的应用）超过这个时间，回来时要输入密码。</source><translation>After leaving Mivora (in the background or another app) for longer than this, you need the passcode when you return.</translation></message>
<message><source>立即</source><translation>Immediately</translation></message>
<message><source>继续</source><translation>Continue</translation></message>
<message><source>自动锁定</source><translation>Auto-lock</translation></message>
<message><source>解锁 Mivora</source><translation>Unlock Mivora</translation></message>
<message><source>解锁方式</source><translation>Unlock method</translation></message>
<message><source>触控 ID</source><translation>Touch ID</translation></message>
<message><source>设置锁屏密码</source><translation>Set passcode</translation></message>
<message><source>输入密码</source><translation>Enter passcode</translation></message>
<message><source>输入当前密码</source><translation>Enter current passcode</translation></message>
<message><source>输入新的 %s 位数字密码</source><translation>Enter a new %s-digit passcode</translation></message>
<message><source>输入锁屏密码</source><translation>Enter your passcode</translation></message>
<message><source>输错次数太多，请 %s 后再试</source><translation>Too many tries. Try again in %s.</translation></message>
<message><source>通知只显示发消息的人或群名，不显示消息内容。</source><translation>Notifications show only the sender or group name, not the message content.</translation></message>
<message><source>锁屏后，通知只显示发消息的人或群名，不显示内容。密码只保存在这台设备上，不会同步到其他设备。</source><translation>When locked, notifications show only the sender or group name, not the content. The passcode is kept only on this device and isn&apos;t synced to other devices.</translation></message>
<message><source>锁屏密码</source><translation>Passcode lock</translation></message>
<message><source>锁屏密码只保存在这台设备上，无法找回。继续的话会关闭锁屏密码，并清除本机记住的邮箱和缓存。</source><translation>The passcode exists only on this device and can&apos;t be recovered. Continuing turns off the passcode and clears the emails and cache remembered on this device.</translation></message>
<message><source>锁屏密码只保存在这台设备上，无法找回。继续的话，这台设备上已登录的 %s 个账号会全部退出，并清除记住的邮箱、本机聊天记录和缓存，之后需要重新输入邮箱和密码登录。</source><translation>The passcode exists only on this device and can&apos;t be recovered. Continuing signs out all %s accounts on this device and clears the remembered emails, local chat history and cache. You&apos;ll then sign in again with your email and password.</translation></message>
<message><source>锁屏密码已开启</source><translation>Passcode lock is on</translation></message>
<message><source>面容 ID</source><translation>Face ID</translation></message>
<message><source>测试版改成独立的「Mivora 测试」App：单独的包名和图标，可以和正式版装在同一台设备上</source><translation>The test build is now a separate app, “Mivora Test”, with its own package name and icon, and can be installed next to the production app</translation></message>
<message><source>版本信息里显示这是测试服务还是正式服务</source><translation>The version info shows whether this is the test or the production service</translation></message>
<message><source>协议条款改为在官网查看；协议更新后需要重新勾选同意；版本信息里可以看到协议版本</source><translation>The terms are now read on the website; after they change they must be agreed to again; the version info shows the terms version</translation></message>
<message><source>更新用户协议和隐私政策</source><translation>Updated the Terms of Service and Privacy Policy</translation></message>
<message><source>安装时「开机时自动启动」单独一项；关闭窗口后始终在托盘继续收消息，这一点不能关</source><translation>“Start at login” is its own installer option; after the window closes the app always keeps receiving messages in the tray, which cannot be turned off</translation></message>
<message><source>首个 Windows 版，功能和 Mac 版对齐；关闭窗口后留在托盘，继续收消息</source><translation>First Windows version, on a par with the Mac version; stays in the tray after the window closes and keeps receiving messages</translation></message>
<message><source>系统通知带发送人头像，点通知直接打开会话；任务栏和托盘显示未读数</source><translation>Notifications show the sender’s picture and open the chat when clicked; the taskbar and tray show the unread count</translation></message>
<message><source>拖文件到窗口发送、Ctrl+V 粘贴图片、复制图片和视频、另存为、语音消息、视频剪辑</source><translation>Drop files onto the window to send them, paste pictures with Ctrl+V, copy pictures and videos, save as, voice messages, video trimming</translation></message>
<message><source>锁屏密码可用 Windows Hello 解锁；安装时可选开机自动启动；新版本在应用内下载后自动安装</source><translation>The passcode lock can be unlocked with Windows Hello; optional start at login during installation; new versions download and install from inside the app</translation></message>
<message><source>%s 个会话 · %s 条未读</source><translation>%s chats · %s unread</translation></message>
<message><source>登录信息没能保存在这台电脑上，下次启动需要重新登录</source><translation>Your sign-in couldn&apos;t be saved on this computer; you&apos;ll need to sign in again next time</translation></message>
<message><source>钥匙环没有解锁，这台电脑记不住你的账号。请解锁钥匙环（还没有钥匙环就新建一个），然后再登录</source><translation>The keyring is locked, so this computer can&apos;t remember your account. Unlock the keyring (or create one if you have none), then sign in again.</translation></message>
<message><source>这台电脑没有钥匙环服务，记不住你的账号。请安装并打开钥匙环，然后再登录</source><translation>This computer has no keyring service, so it can&apos;t remember your account. Install and start a keyring, then sign in again.</translation></message>
<message><source>Mivora 没能启动：%s</source><translation>Mivora couldn&apos;t start: %s</translation></message>
<message><source>有 %s 条内容没能删除</source><translation>%s posts couldn&apos;t be deleted</translation></message>
<message><source>保存合集</source><translation>Save album</translation></message>
<message><source>最多同时置顶 %s 条</source><translation>You can pin at most %s messages</translation></message>
<message><source>频道简介（可选）</source><translation>Channel description (optional)</translation></message>
<message><source>打不开这个链接</source><translation>Can&apos;t open this link</translation></message>
<message><source>%s：</source><translation>%s: </translation></message>
<message><source>1 位成员</source><translation>1 member</translation></message>
<message><source>没有找到摄像头，可以从相册选择二维码图片</source><translation>No camera found. You can choose a picture of a QR code instead</translation></message>
<message><source>摄像头打不开：%s</source><translation>Can&apos;t open the camera: %s</translation></message>
<message><source>1 位好友</source><translation>1 friend</translation></message>
<message><source>这台设备没有系统的通知设置</source><translation>This device has no system notification settings</translation></message>
<message><source>1 条消息</source><translation>1 message</translation></message>
<message><source>锁屏密码只保存在这台设备上，无法找回。继续的话，这台设备上已登录的 1 个账号会退出，并清除记住的邮箱、本机聊天记录和缓存，之后需要重新输入邮箱和密码登录。</source><translation>The passcode exists only on this device and can&apos;t be recovered. Continuing signs out the 1 account on this device and clears the remembered emails, local chat history and cache. You&apos;ll then sign in again with your email and password.</translation></message>
<message><source>密码不对，还可以试 1 次</source><translation>Wrong passcode. 1 try left.</translation></message>
<message><source>1 个文件正在下载</source><translation>1 file downloading</translation></message>
<message><source>1 个文件</source><translation>1 file</translation></message>
<message><source>1 人</source><translation>1 person</translation></message>
<message><source>还剩 1 秒</source><translation>1 second left</translation></message>
<message><source>请 1 秒后再获取验证码</source><translation>Wait 1 second before requesting another code</translation></message>
<message><source>有 1 条内容没能删除</source><translation>1 post couldn&apos;t be deleted</translation></message>
<message><source>、</source><translation>, </translation></message>
<message><source>二维码暂时无法显示</source><translation>The QR code can&apos;t be shown right now</translation></message>
<message><source>图片不能超过 24 MB</source><translation>Pictures can&apos;t be larger than 24 MB</translation></message>
<message><source>图片读不出来</source><translation>The picture couldn&apos;t be read</translation></message>
<message><source>「%s」</source><translation>“%s”</translation></message>
<message><source>%s %s</source><translation>%s · %s</translation></message>
<message><source>语音</source><comment>call kind</comment><translation>voice</translation></message>
<message><source>视频</source><comment>call kind</comment><translation>video</translation></message>
</context>
</TS>
