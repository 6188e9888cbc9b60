<?php
// Drives the test WordPress from the command line, without WP-CLI and without
// a browser: php wp-tool.php <wordpress dir> <command> [arguments]
//   install <title> <user> <password> <plugin version>   install, theme, pretty permalinks, the stand-in plugin
//   app-password                 a new application password for the user (printed)
//   revoke-app-passwords         every application password of the user revoked
//   app-code                     a fresh app code for the user (printed)
//   permalinks pretty|plain
//   plugin activate|deactivate
// Prints one line of JSON.
if ( PHP_SAPI !== 'cli' || $argc < 3 ) {
	fwrite( STDERR, "usage: php wp-tool.php <wordpress dir> <command> [arguments]\n" );
	exit( 2 );
}
[ , $root, $command ] = $argv;
$args = array_slice( $argv, 3 );

// No mail leaves a test site (there is no mail server either).
function wp_mail() {
	return true;
}
function wp_new_blog_notification() {}

if ( 'install' === $command ) {
	define( 'WP_INSTALLING', true );
}
$_SERVER['HTTP_HOST']   = parse_url( getenv( 'TGL_WP_URL' ) ?: 'http://127.0.0.1', PHP_URL_HOST );
$_SERVER['REQUEST_URI'] = '/';
require $root . '/wp-load.php';
require_once ABSPATH . 'wp-admin/includes/upgrade.php';
require_once ABSPATH . 'wp-admin/includes/plugin.php';

const TGL_PLUGIN = 'tallyglass-standin/tallyglass-standin.php';

function tgl_user() {
	$users = get_users( array( 'role' => 'administrator', 'number' => 1, 'orderby' => 'ID' ) );
	if ( ! $users ) {
		fwrite( STDERR, "no administrator\n" );
		exit( 1 );
	}
	return $users[0];
}

function tgl_permalinks( $kind ) {
	global $wp_rewrite;
	$wp_rewrite->set_permalink_structure( 'plain' === $kind ? '' : '/%postname%/' );
	flush_rewrite_rules( false );
}

function tgl_app_password() {
	// Names are unique per user.
	$made = WP_Application_Passwords::create_new_application_password( tgl_user()->ID, array( 'name' => 'Tallyglass tests ' . wp_generate_password( 8, false ) ) );
	if ( is_wp_error( $made ) ) {
		fwrite( STDERR, $made->get_error_message() . "\n" );
		exit( 1 );
	}
	[ $password ] = $made;
	return WP_Application_Passwords::chunk_password( $password );
}

switch ( $command ) {
	case 'install':
		[ $title, $user, $password, $version ] = $args;
		$result = wp_install( $title, $user, $user . '@example.com', false, '', $password );
		switch_theme( 'tgl-plain' );
		tgl_permalinks( 'pretty' );
		update_option( 'tgl_standin_version', $version );
		$error = activate_plugin( TGL_PLUGIN );
		if ( is_wp_error( $error ) ) {
			fwrite( STDERR, $error->get_error_message() . "\n" );
			exit( 1 );
		}
		$out = array( 'user' => $user, 'appPassword' => tgl_app_password() );
		break;
	case 'app-password':
		$out = array( 'appPassword' => tgl_app_password() );
		break;
	case 'revoke-app-passwords':
		$out = array( 'revoked' => WP_Application_Passwords::delete_all_application_passwords( tgl_user()->ID ) );
		break;
	case 'app-code':
		$out = array( 'appCode' => tgl_standin_issue_app_code( tgl_user()->ID ) );
		break;
	case 'permalinks':
		tgl_permalinks( $args[0] ?? '' );
		$out = array( 'permalinks' => get_option( 'permalink_structure' ) );
		break;
	case 'plugin':
		if ( 'deactivate' === ( $args[0] ?? '' ) ) {
			deactivate_plugins( TGL_PLUGIN );
		} else {
			activate_plugin( TGL_PLUGIN );
		}
		$out = array( 'active' => is_plugin_active( TGL_PLUGIN ) );
		break;
	default:
		fwrite( STDERR, "unknown command $command\n" );
		exit( 2 );
}
echo wp_json_encode( $out ), "\n";
