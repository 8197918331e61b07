-- Tables of the blog. Safe to apply again: nothing is created twice.

CREATE TABLE IF NOT EXISTS `friendship` (
  `id` BIGINT NOT NULL AUTO_INCREMENT,
  `siteName` VARCHAR(255) NULL,
  `siteLink` VARCHAR(1024) NULL,
  `imgLink` VARCHAR(1024) NULL,
  `intro` TEXT NULL,
  `status` BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (`id`),
  KEY `idx_friendship_status` (`status`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

CREATE TABLE IF NOT EXISTS `tags` (
  `id` BIGINT NOT NULL AUTO_INCREMENT,
  `name` VARCHAR(255) NULL,
  `create_time` DATETIME(6) NULL,
  PRIMARY KEY (`id`),
  KEY `idx_tags_create_time` (`create_time`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- The guard's duplicate test looks links up by their address.
CREATE INDEX IF NOT EXISTS `idx_friendship_siteLink` ON `friendship` (`siteLink`(255));
