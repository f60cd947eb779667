<?php
// Fills the shop with the artworks the tests visit, through WooCommerce's own classes, and
// makes the read key. Prints "key: ...", "secret: ..." and "product NAME ID" lines.
// php catalogue.php SITE
$_SERVER['HTTP_HOST'] = '127.0.0.1';
require $argv[1] . '/wp-load.php';
require_once ABSPATH . 'wp-admin/includes/image.php';
wp_set_current_user(1);

function picture($file, $width, $height, $rgb) {
    $upload = wp_upload_dir();
    $path = $upload['path'] . '/' . $file;
    $image = imagecreatetruecolor($width, $height);
    imagefill($image, 0, 0, imagecolorallocate($image, $rgb[0], $rgb[1], $rgb[2]));
    // A mark in one corner, so that a picture shown turned or mirrored is seen.
    imagefilledrectangle($image, 0, 0, intdiv($width, 4), intdiv($height, 4), imagecolorallocate($image, 255, 255, 255));
    imagejpeg($image, $path, 85);
    $id = wp_insert_attachment(['post_mime_type' => 'image/jpeg', 'post_title' => $file, 'post_status' => 'inherit'], $path);
    wp_update_attachment_metadata($id, ['width' => $width, 'height' => $height,
                                        'file' => _wp_relative_upload_path($path), 'sizes' => []]);
    return $id;
}

// A global attribute with its terms in the order given; its id and the terms' slugs.
function global_attribute($label, $slug, $terms) {
    $id = wc_create_attribute(['name' => $label, 'slug' => $slug, 'order_by' => 'menu_order']);
    register_taxonomy('pa_' . $slug, 'product', ['hierarchical' => false]);
    $order = 0;
    foreach ($terms as $term) {
        $made = wp_insert_term($term, 'pa_' . $slug);
        update_term_meta($made['term_id'], 'order', $order++);
    }
    return $id;
}

function attribute($name, $options, $id = 0, $variation = true) {
    $a = new WC_Product_Attribute();
    $a->set_id($id);
    $a->set_name($name);
    $a->set_options($options);
    $a->set_visible(true);
    $a->set_variation($variation);
    return $a;
}

function variable_product($name, $attributes, $defaults, $image, $sizes, $status = 'publish') {
    $p = new WC_Product_Variable();
    $p->set_name($name);
    $p->set_status($status);
    $p->set_description('<p>Een werk op doek.</p>');
    $p->set_image_id($image);
    $p->set_attributes($attributes);
    $p->set_default_attributes($defaults);
    $id = $p->save();
    $variations = [];
    foreach ($sizes as $i => $size) {
        $v = new WC_Product_Variation();
        $v->set_parent_id($id);
        $v->set_attributes($size['attributes']);
        $v->set_regular_price($size['price']);
        $v->set_menu_order($i);
        if (isset($size['image'])) $v->set_image_id($size['image']);
        if (isset($size['description'])) $v->set_description($size['description']);
        if (isset($size['sku'])) $v->set_sku($size['sku']);
        $variations[] = $v->save();
    }
    WC_Product_Variable::sync($id);
    return [$id, $variations];
}

function show($name, $id) { echo "product $name $id\n"; }

$canvas = picture('duinpad.jpg', 800, 1000, [40, 90, 160]);
$oak = picture('duinpad-eiken.jpg', 700, 500, [150, 100, 40]);

// A simple product with its size typed on it, and an entity in its title.
$simple = new WC_Product_Simple();
$simple->set_name('Zomer aan de Dijk &amp; Zee');
$simple->set_sku('TVH-1201');
$simple->set_regular_price('245');
$simple->set_description('<p>Een zon die laag boven de dijk hangt &amp; de zee.</p>');
$simple->set_image_id(picture('zomer.jpg', 700, 1000, [200, 160, 40]));
$simple->set_attributes([attribute('Hoogte (cm)', ['100'], 0, false), attribute('Breedte (cm)', ['70'], 0, false)]);
show('simple', $simple->save());

// Sizes as global attributes; the first terms (30 x 30) are sold by no variation; the
// default is 100 x 100.
$height = global_attribute('Hoogte (cm)', 'hoogte', ['30', '50', '100']);
$width = global_attribute('Breedte (cm)', 'breedte', ['30', '70', '100']);
[$global, $globalVariations] = variable_product('Duinpad 100 &times; 100 cm',
    [attribute('pa_hoogte', ['30', '50', '100'], $height), attribute('pa_breedte', ['30', '70', '100'], $width)],
    ['pa_hoogte' => '100', 'pa_breedte' => '100'], $canvas, [
        ['attributes' => ['pa_hoogte' => '50', 'pa_breedte' => '70'], 'price' => '165.50', 'image' => $oak,
         'description' => 'Met eikenhouten lijst &amp; glas.', 'sku' => 'DP-50-70'],
        ['attributes' => ['pa_hoogte' => '100', 'pa_breedte' => '100'], 'price' => '245'],
        ['attributes' => ['pa_hoogte' => '30', 'pa_breedte' => '100'], 'price' => '120'],
    ]);
show('global', $global);
show('global-50x70', $globalVariations[0]);
show('global-100x100', $globalVariations[1]);

// Sizes typed on the product, no default: the first variation (60 x 40) is the one shown.
[$local, $localVariations] = variable_product('Havenlicht',
    [attribute('Hoogte (cm)', ['40', '60']), attribute('Breedte (cm)', ['40', '60'])], [],
    picture('havenlicht.jpg', 900, 600, [60, 140, 90]), [
        ['attributes' => ['hoogte-cm' => '60', 'breedte-cm' => '40'], 'price' => '95',
         'image' => picture('havenlicht-staand.jpg', 400, 600, [90, 40, 120])],
        ['attributes' => ['hoogte-cm' => '40', 'breedte-cm' => '60'], 'price' => '85'],
    ]);
show('local', $local);
show('local-60x40', $localVariations[0]);

// More variations than one page of the list holds: heights 10 to 129 cm at 50 cm wide.
$heights = array_map('strval', range(10, 129));
$many = [];
foreach ($heights as $h) $many[] = ['attributes' => ['hoogte-cm' => $h, 'breedte-cm' => '50'], 'price' => (string)(100 + $h)];
[$long, $longVariations] = variable_product('Getijden',
    [attribute('Hoogte (cm)', $heights), attribute('Breedte (cm)', ['50'])], [],
    // Taller than the app's largest texture: it is shown reduced.
    picture('getijden.jpg', 2100, 4200, [20, 20, 60]), $many);
show('many', $long);

// No picture at all, and a draft.
$bare = new WC_Product_Simple();
$bare->set_name('Zonder beeld');
$bare->set_regular_price('10');
// The oldest: the newest products that a check samples first are sound.
$bare->set_date_created('2026-01-01T00:00:00');
show('no-picture', $bare->save());
[$draft] = variable_product('Nog niet af', [attribute('Hoogte (cm)', ['50']), attribute('Breedte (cm)', ['50'])], [],
    $canvas, [['attributes' => ['hoogte-cm' => '50', 'breedte-cm' => '50'], 'price' => '50']], 'draft');
show('draft', $draft);

update_option('woocommerce_currency', 'EUR');

// The read key, as WooCommerce's own key screen makes it.
global $wpdb;
$key = 'ck_' . wc_rand_hash();
$secret = 'cs_' . wc_rand_hash();
$wpdb->insert($wpdb->prefix . 'woocommerce_api_keys', [
    'user_id' => 1, 'description' => 'Pelmora', 'permissions' => 'read',
    'consumer_key' => wc_api_hash($key), 'consumer_secret' => $secret, 'truncated_key' => substr($key, -7)]);
echo "key: $key\nsecret: $secret\n";
