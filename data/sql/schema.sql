-- The account and game databases that scripts/run serves to the web service, empty.
-- A section per database, named as in the web service's connection strings.

-- database: UserDB
CREATE TABLE dbo.chr_log_info (
  id_loginid NVARCHAR(32) NOT NULL PRIMARY KEY,
  id_passwd NVARCHAR(64) NOT NULL,
  webyuanbao INT NULL,
  webgold INT NULL,
  propid INT NULL
);

CREATE TABLE dbo.LoginTable (
  user_id NVARCHAR(32) NOT NULL
);

CREATE TABLE dbo.TB_PAYTABLE (
  payUserIdx INT NOT NULL,
  payValue INT NOT NULL
);

CREATE TABLE dbo.tb_billingInfo (
  logType INT NOT NULL,
  LogFrom VARCHAR(32) NOT NULL,
  logTarget NVARCHAR(32) NOT NULL,
  LogValue INT NOT NULL
);

-- database: GameDB
CREATE TABLE dbo.tb_item (
  item_shopidx INT NOT NULL,
  item_idx INT NOT NULL,
  item_position INT NOT NULL,
  item_durability INT NOT NULL,
  ITEM_PARAM INT NOT NULL
);
