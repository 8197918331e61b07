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

-- The applicant's mail address, kept only when notifications mail applicants.
CREATE TABLE IF NOT EXISTS `applicant_contacts` (
  `link_id` BIGINT NOT NULL,
  `email` VARCHAR(254) NOT NULL,
  PRIMARY KEY (`link_id`),
  CONSTRAINT `fk_applicant_contacts_link` FOREIGN KEY (`link_id`) REFERENCES `friendship` (`id`) ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- The outbox of notifications: one row per event and channel (the event's
-- delivery id shared by its channels), written in the transaction of the
-- change it reports. It keeps a copy of the link (no foreign key), so a link
-- deleted before delivery loses no event.
CREATE TABLE IF NOT EXISTS `notifications` (
  `id` BIGINT NOT NULL AUTO_INCREMENT,
  `delivery_id` CHAR(32) NOT NULL,
  `event` VARCHAR(32) NOT NULL,
  `channel` VARCHAR(16) NOT NULL,
  `link_id` BIGINT NOT NULL,
  `site_name` VARCHAR(255) NULL,
  `site_link` VARCHAR(1024) NULL,
  `link_status` BIGINT NOT NULL,
  `created_at` DATETIME NOT NULL,
  `state` VARCHAR(16) NOT NULL DEFAULT 'waiting',
  `attempts` INT NOT NULL DEFAULT 0,
  `window_start` DATETIME NOT NULL,
  `next_try_at` DATETIME NOT NULL,
  `claimed_until` DATETIME NULL,
  `claim_token` CHAR(32) NULL,
  `last_error` VARCHAR(1024) NULL,
  `delivered_at` DATETIME NULL,
  PRIMARY KEY (`id`),
  UNIQUE KEY `uq_notifications_delivery` (`delivery_id`, `channel`),
  KEY `idx_notifications_due` (`state`, `next_try_at`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- The link checker's record of each link (used only with [links] in the
-- settings). Times are UTC milliseconds since the epoch; a claim is held by
-- one server until `claimed_until`, and `hidden_by_checker` marks a link that
-- the checker, not its owner, set to hidden.
CREATE TABLE IF NOT EXISTS `link_checks` (
  `link_id` BIGINT NOT NULL,
  `checked_at` BIGINT NULL,
  `outcome` VARCHAR(32) NULL,
  `http_status` INT NULL,
  `final_url` VARCHAR(2048) NULL,
  `elapsed_ms` BIGINT NULL,
  `failures` BIGINT NOT NULL DEFAULT 0,
  `last_ok_at` BIGINT NULL,
  `backlink` TINYINT NULL,
  `image` VARCHAR(32) NULL,
  `due_at` BIGINT NOT NULL DEFAULT 0,
  `claimed_until` BIGINT NOT NULL DEFAULT 0,
  `claimed_by` VARCHAR(64) NULL,
  `hidden_by_checker` TINYINT NOT NULL DEFAULT 0,
  PRIMARY KEY (`link_id`),
  KEY `idx_link_checks_due_at` (`due_at`),
  CONSTRAINT `fk_link_checks_friendship` FOREIGN KEY (`link_id`) REFERENCES `friendship` (`id`) ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- The groups of the shown links on the blog's pages (used only with [public]
-- in the settings), in the owner's order; a group with `shown` = 0 is left
-- out of the pages with its links.
CREATE TABLE IF NOT EXISTS `link_groups` (
  `id` BIGINT NOT NULL AUTO_INCREMENT,
  `name` VARCHAR(255) NOT NULL,
  `description` TEXT NULL,
  `position` BIGINT NOT NULL DEFAULT 0,
  `shown` TINYINT NOT NULL DEFAULT 1,
  PRIMARY KEY (`id`),
  UNIQUE KEY `uq_link_groups_name` (`name`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Each grouped link's group and place in it; a link without a row is
-- ungrouped. Deleting a group leaves its links ungrouped.
CREATE TABLE IF NOT EXISTS `link_places` (
  `link_id` BIGINT NOT NULL,
  `group_id` BIGINT NOT NULL,
  `position` BIGINT NOT NULL DEFAULT 0,
  PRIMARY KEY (`link_id`),
  KEY `idx_link_places_group` (`group_id`, `position`),
  CONSTRAINT `fk_link_places_friendship` FOREIGN KEY (`link_id`) REFERENCES `friendship` (`id`) ON DELETE CASCADE,
  CONSTRAINT `fk_link_places_group` FOREIGN KEY (`group_id`) REFERENCES `link_groups` (`id`) ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- The feed of each shown link (used only with [feeds] in the settings): its
-- address and where it came from ('owner', 'page', 'path'; NULL: none known),
-- the validators of the last answer as received, and the fetch schedule.
-- Times are UTC milliseconds since the epoch; a claim is held by one server
-- until `claimed_until`; `gone` stops the fetches until the owner sets the
-- address again.
CREATE TABLE IF NOT EXISTS `feeds` (
  `link_id` BIGINT NOT NULL,
  `feed_url` VARCHAR(2048) NULL,
  `origin` VARCHAR(16) NULL,
  `discovered_at` BIGINT NULL,
  `etag` VARCHAR(1024) NULL,
  `last_modified` VARCHAR(128) NULL,
  `due_at` BIGINT NOT NULL DEFAULT 0,
  `failures` BIGINT NOT NULL DEFAULT 0,
  `outcome` VARCHAR(32) NULL,
  `http_status` INT NULL,
  `fetched_at` BIGINT NULL,
  `last_ok_at` BIGINT NULL,
  `gone` TINYINT NOT NULL DEFAULT 0,
  `claimed_until` BIGINT NOT NULL DEFAULT 0,
  `claimed_by` VARCHAR(64) NULL,
  PRIMARY KEY (`link_id`),
  KEY `idx_feeds_due_at` (`due_at`),
  CONSTRAINT `fk_feeds_friendship` FOREIGN KEY (`link_id`) REFERENCES `friendship` (`id`) ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- The newest posts of each link's feed, unique per link by their key (the
-- entry's id, else its link) and by their link, each through the SHA-256 of
-- the text. Times are UTC milliseconds; `published_at` is the post's date, or
-- the time it was first seen when it has none.
CREATE TABLE IF NOT EXISTS `feed_posts` (
  `id` BIGINT NOT NULL AUTO_INCREMENT,
  `link_id` BIGINT NOT NULL,
  `post_key` VARCHAR(2048) NOT NULL,
  `key_hash` CHAR(64) NOT NULL,
  `url` VARCHAR(2048) NOT NULL,
  `url_hash` CHAR(64) NOT NULL,
  `title` VARCHAR(1024) NOT NULL,
  `summary` VARCHAR(1024) NOT NULL,
  `published_at` BIGINT NOT NULL,
  `updated_at` BIGINT NULL,
  `first_seen_at` BIGINT NOT NULL,
  PRIMARY KEY (`id`),
  UNIQUE KEY `uq_feed_posts_key` (`link_id`, `key_hash`),
  UNIQUE KEY `uq_feed_posts_url` (`link_id`, `url_hash`),
  KEY `idx_feed_posts_published` (`published_at`),
  CONSTRAINT `fk_feed_posts_friendship` FOREIGN KEY (`link_id`) REFERENCES `friendship` (`id`) ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- The avatars kept by the blog (used only with [avatars] in the settings):
-- one WebP image per link and size, with the SHA-256 of its bytes, the
-- address it was fetched from and that answer's validators, so that every
-- server serves the same bytes and a refresh can be conditional.
CREATE TABLE IF NOT EXISTS `avatars` (
  `link_id` BIGINT NOT NULL,
  `size` INT NOT NULL,
  `sha256` CHAR(64) NOT NULL,
  `bytes` MEDIUMBLOB NOT NULL,
  `source_url` VARCHAR(1024) NOT NULL,
  `etag` VARCHAR(255) NULL,
  `last_modified` VARCHAR(64) NULL,
  `fetched_at` BIGINT NOT NULL,
  PRIMARY KEY (`link_id`, `size`),
  CONSTRAINT `fk_avatars_friendship` FOREIGN KEY (`link_id`) REFERENCES `friendship` (`id`) ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;

-- Each shown link's avatar fetching (used only with [avatars]): the address
-- last fetched and how it ended (a failure keeps the image last kept), when
-- the next fetch is due, and the claim of the one server fetching it. Times
-- are UTC milliseconds since the epoch.
CREATE TABLE IF NOT EXISTS `avatar_fetches` (
  `link_id` BIGINT NOT NULL,
  `source_url` VARCHAR(1024) NULL,
  `fetched_at` BIGINT NULL,
  `outcome` VARCHAR(32) NULL,
  `due_at` BIGINT NOT NULL DEFAULT 0,
  `claimed_until` BIGINT NOT NULL DEFAULT 0,
  `claimed_by` VARCHAR(64) NULL,
  PRIMARY KEY (`link_id`),
  KEY `idx_avatar_fetches_due_at` (`due_at`),
  CONSTRAINT `fk_avatar_fetches_friendship` FOREIGN KEY (`link_id`) REFERENCES `friendship` (`id`) ON DELETE CASCADE
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;
