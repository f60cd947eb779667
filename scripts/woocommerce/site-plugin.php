<?php
/*
 * Plugin Name: Pelmora test site
 * Description: What a shop on loopback needs to answer as one behind a TLS proxy does.
 */

// WooCommerce takes a REST key over Basic authorization only on https; here a proxy would
// have ended TLS. The site's own addresses stay http, the scheme it is really reached on.
$_SERVER['HTTPS'] = 'on';
add_filter('set_url_scheme', function ($url) { return preg_replace('#^https://#', 'http://', $url); }, 99);

// No loopback runs of the Action Scheduler and nothing from outside: the site is offline.
add_filter('action_scheduler_allow_async_request_runner', '__return_false');
add_filter('woocommerce_allow_marketplace_suggestions', '__return_false');
add_filter('woocommerce_admin_disabled', '__return_true');

// Pictures stay as uploaded (WordPress would swap in a copy of at most 2560 px the first time a
// size of it is made), so that what the site serves does not depend on what was asked before.
add_filter('big_image_size_threshold', '__return_false');
