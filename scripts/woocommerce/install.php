<?php
// Installs WordPress into its empty database and activates WooCommerce. php install.php SITE
$_SERVER['HTTP_HOST'] = '127.0.0.1';
define('WP_INSTALLING', true);
require $argv[1] . '/wp-load.php';
require_once ABSPATH . 'wp-admin/includes/upgrade.php';
require_once ABSPATH . 'wp-admin/includes/plugin.php';

wp_install('Pelmora test shop', 'admin', 'admin@shop.invalid', false, '', wp_generate_password(24));
update_option('permalink_structure', '/%postname%/');
$result = activate_plugin('woocommerce/woocommerce.php');
if (is_wp_error($result)) {
    fwrite(STDERR, $result->get_error_message() . "\n");
    exit(1);
}
