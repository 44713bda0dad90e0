// Client configuration served at /download/config.js.
var serverConfig = {
  "version": "1.0.0",
  "serverList": "/ServerList3.aspx",
  "login": "/newAcc/checkGameLogin.aspx",
  "channelCheck": "/newAcc/newOpVersionCtrl.aspx"
};
