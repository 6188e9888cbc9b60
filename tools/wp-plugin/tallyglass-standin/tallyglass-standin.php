<?php
/**
 * Plugin Name: Tallyglass Stand-in
 * Description: The tgl/v1 REST interface the Tallyglass dashboard reads, answered from a small seeded data set. For tests and demos only.
 * Version: 0.0.0
 * Requires PHP: 8.0
 * License: MIT
 *
 * WordPress core does the rest: application-password authentication, CORS,
 * error envelopes and routing (/wp-json/ or /?rest_route=/). Figures come
 * straight from $wpdb, so counts arrive as text, as a real plugin's do.
 */

defined( 'ABSPATH' ) || exit;

const TGL_STANDIN_TABLE    = 'tgl_views';
const TGL_STANDIN_CODE_TTL = 15 * MINUTE_IN_SECONDS;
// Wrong app codes tolerated per quarter hour, for the whole site.
const TGL_STANDIN_CODE_TRIES = 20;
const TGL_STANDIN_MAX_SITES  = 200;

function tgl_standin_table() {
	global $wpdb;
	return $wpdb->prefix . TGL_STANDIN_TABLE;
}

// ---- activation: the table and its seed ----

register_activation_hook( __FILE__, 'tgl_standin_activate' );

function tgl_standin_activate() {
	global $wpdb;
	require_once ABSPATH . 'wp-admin/includes/upgrade.php';
	$table   = tgl_standin_table();
	$charset = $wpdb->get_charset_collate();
	dbDelta(
		"CREATE TABLE $table (
  id bigint(20) unsigned NOT NULL AUTO_INCREMENT,
  session_id varchar(32) NOT NULL,
  seq int(11) NOT NULL,
  viewed_at datetime NOT NULL,
  path varchar(255) NOT NULL,
  duration int(11) NOT NULL,
  referrer varchar(255) NOT NULL DEFAULT '',
  utm_source varchar(100) NOT NULL DEFAULT '',
  utm_medium varchar(100) NOT NULL DEFAULT '',
  utm_campaign varchar(100) NOT NULL DEFAULT '',
  browser varchar(50) NOT NULL DEFAULT '',
  os varchar(50) NOT NULL DEFAULT '',
  device varchar(20) NOT NULL DEFAULT '',
  country varchar(2) NOT NULL DEFAULT '',
  language varchar(20) NOT NULL DEFAULT '',
  PRIMARY KEY  (id),
  KEY viewed_at (viewed_at)
) $charset;"
	);
	if ( '0' === (string) $wpdb->get_var( "SELECT COUNT(*) FROM $table" ) ) {
		tgl_standin_seed();
	}
}

// Five sessions over the last six days (UTC), so the 7-day figures stay the
// same when a test runs just after midnight: 9 page views, 5 sessions, 90 s
// average time, 40 % bounce rate.
function tgl_standin_seed() {
	global $wpdb;
	$sessions = array(
		array( 's1', 0, 'google.com', '', '', '', 'Firefox', 'Linux', 'desktop', 'DE', 'de-DE', array( array( '/', 30 ), array( '/pricing', 60 ), array( '/signup', 20 ) ) ),
		array( 's2', 1, '', '', '', '', 'Chrome', 'Windows', 'desktop', 'US', 'en-US', array( array( '/', 45 ) ) ),
		array( 's3', 1, 'news.example', 'newsletter', 'email', 'spring', 'Safari', 'macOS', 'mobile', 'FR', 'fr-FR', array( array( '/blog/hello', 90 ), array( '/pricing', 30 ) ) ),
		array( 's4', 3, 'google.com', '', '', '', 'Chrome', 'Android', 'mobile', 'US', 'en-US', array( array( '/', 15 ), array( '/pricing', 40 ) ) ),
		array( 's5', 5, '', '', '', '', 'Firefox', 'Linux', 'desktop', 'DE', 'de-DE', array( array( '/blog/hello', 120 ) ) ),
	);
	$today = strtotime( gmdate( 'Y-m-d' ) . ' 00:00:00 UTC' );
	foreach ( $sessions as $n => $s ) {
		$at = $today - $s[1] * DAY_IN_SECONDS + 8 * HOUR_IN_SECONDS + $n * 10 * MINUTE_IN_SECONDS;
		foreach ( $s[11] as $seq => $view ) {
			$wpdb->insert(
				tgl_standin_table(),
				array(
					'session_id'   => $s[0],
					'seq'          => $seq,
					'viewed_at'    => gmdate( 'Y-m-d H:i:s', $at ),
					'path'         => $view[0],
					'duration'     => $view[1],
					'referrer'     => $s[2],
					'utm_source'   => $s[3],
					'utm_medium'   => $s[4],
					'utm_campaign' => $s[5],
					'browser'      => $s[6],
					'os'           => $s[7],
					'device'       => $s[8],
					'country'      => $s[9],
					'language'     => $s[10],
				)
			);
			$at += $view[1];
		}
	}
}

// ---- periods ----

function tgl_standin_day( $text ) {
	if ( ! is_string( $text ) || ! preg_match( '/^(\d{4})-(\d{2})-(\d{2})$/', $text, $m ) ) {
		return null;
	}
	return checkdate( (int) $m[2], (int) $m[3], (int) $m[1] ) ? $text : null;
}

// Period key (and the custom range) → inclusive UTC days [from, to]; unknown
// keys and unusable custom dates read as 30 days, a custom range at most two years.
function tgl_standin_range( $params ) {
	$today = gmdate( 'Y-m-d' );
	$back  = function ( $n, $end ) {
		return array( gmdate( 'Y-m-d', strtotime( "$end -" . ( $n - 1 ) . ' days' ) ), $end );
	};
	switch ( (string) ( $params['period'] ?? '' ) ) {
		case '7d':
			return $back( 7, $today );
		case '90d':
			return $back( 90, $today );
		case 'thismonth':
			return array( gmdate( 'Y-m-01' ), $today );
		case 'lastmonth':
			$first = gmdate( 'Y-m-01', strtotime( gmdate( 'Y-m-01' ) . ' -1 month' ) );
			return array( $first, gmdate( 'Y-m-t', strtotime( $first ) ) );
		case 'custom':
			$from = tgl_standin_day( $params['date_from'] ?? null );
			$to   = tgl_standin_day( $params['date_to'] ?? null );
			if ( null === $from ) {
				return $back( 30, $to ?? $today );
			}
			$to = $to ?? max( $from, $today );
			if ( $from > $to ) {
				list( $from, $to ) = array( $to, $from );
			}
			return array( max( $from, $back( 731, $to )[0] ), $to );
		default:
			return $back( 30, $today );
	}
}

function tgl_standin_where( $range, $alias = '' ) {
	global $wpdb;
	$col = $alias . 'viewed_at';
	return $wpdb->prepare( "$col >= %s AND $col < %s", $range[0] . ' 00:00:00', gmdate( 'Y-m-d', strtotime( $range[1] . ' +1 day' ) ) . ' 00:00:00' );
}

function tgl_standin_limit( $params, $default = 10, $max = 1000 ) {
	$n = isset( $params['limit'] ) ? (int) $params['limit'] : $default;
	return max( 1, min( $max, $n ?: $default ) );
}

// ---- statistics ----

function tgl_standin_overview( $params ) {
	global $wpdb;
	$t     = tgl_standin_table();
	$range = tgl_standin_range( $params );
	$w     = tgl_standin_where( $range );
	$row   = $wpdb->get_row(
		"SELECT COUNT(*) AS pageviews, COUNT(DISTINCT session_id) AS sessions FROM $t WHERE $w",
		ARRAY_A
	);
	$per   = $wpdb->get_row(
		"SELECT COALESCE(ROUND(AVG(total)), 0) AS avg_time, COALESCE(ROUND(100 * SUM(n = 1) / COUNT(*), 1), 0) AS bounce_rate
		 FROM (SELECT session_id, SUM(duration) AS total, COUNT(*) AS n FROM $t WHERE $w GROUP BY session_id) AS s",
		ARRAY_A
	);
	$views = array();
	foreach ( $wpdb->get_results( "SELECT DATE(viewed_at) AS day, COUNT(*) AS views FROM $t WHERE $w GROUP BY day", ARRAY_A ) as $r ) {
		$views[ $r['day'] ] = $r['views'];
	}
	$daily = array();
	for ( $d = $range[0]; $d <= $range[1]; $d = gmdate( 'Y-m-d', strtotime( "$d +1 day" ) ) ) {
		$daily[] = array(
			'day'   => $d,
			'views' => $views[ $d ] ?? 0,
		);
	}
	return array(
		'pageviews'   => $row['pageviews'],
		'sessions'    => $row['sessions'],
		'avg_time'    => $per['avg_time'],
		'bounce_rate' => $per['bounce_rate'],
		'daily'       => $daily,
	);
}

function tgl_standin_pages( $params ) {
	global $wpdb;
	$t     = tgl_standin_table();
	$w     = tgl_standin_where( tgl_standin_range( $params ) );
	foreach ( array( 'path', 'browser', 'os' ) as $f ) {
		if ( isset( $params[ $f ] ) && '' !== (string) $params[ $f ] ) {
			$w .= $wpdb->prepare( " AND $f = %s", (string) $params[ $f ] );
		}
	}
	$sort  = 'avg_time' === ( $params['sort'] ?? '' ) ? 'avg_time' : 'views';
	$dir   = 'asc' === ( $params['sort_dir'] ?? '' ) ? 'ASC' : 'DESC';
	$limit = tgl_standin_limit( $params );
	return array(
		'pages' => $wpdb->get_results(
			"SELECT path AS page, COUNT(*) AS views, ROUND(AVG(duration)) AS avg_time FROM $t WHERE $w
			 GROUP BY path ORDER BY $sort $dir, page ASC LIMIT $limit",
			ARRAY_A
		),
	);
}

function tgl_standin_referrers( $params, $max = 1000 ) {
	global $wpdb;
	$t     = tgl_standin_table();
	$w     = tgl_standin_where( tgl_standin_range( $params ) );
	$limit = tgl_standin_limit( $params, 10, $max );
	$land  = "SELECT session_id, referrer, path FROM $t WHERE $w AND seq = 0 AND referrer <> ''";
	if ( isset( $params['ref_page'] ) && '' !== (string) $params['ref_page'] ) {
		$land .= $wpdb->prepare( ' AND path = %s', (string) $params['ref_page'] );
	}
	$rows = $wpdb->get_results(
		"SELECT referrer AS domain, COUNT(*) AS pageviews, MIN(path) AS top_page FROM ($land) AS l
		 GROUP BY referrer ORDER BY pageviews DESC, domain ASC LIMIT $limit",
		ARRAY_A
	);
	return array(
		'referrers' => array_map(
			function ( $r ) {
				return array(
					'domain'    => $r['domain'],
					'top_page'  => $r['top_page'],
					'pageviews' => $r['pageviews'],
				);
			},
			$rows
		),
	);
}

function tgl_standin_campaigns( $params ) {
	global $wpdb;
	$t = tgl_standin_table();
	$w = tgl_standin_where( tgl_standin_range( $params ) ) . " AND (utm_source <> '' OR utm_medium <> '' OR utm_campaign <> '')";
	if ( isset( $params['medium'] ) && '' !== (string) $params['medium'] ) {
		$w .= $wpdb->prepare( ' AND utm_medium = %s', (string) $params['medium'] );
	}
	$limit = tgl_standin_limit( $params );
	return array(
		'campaigns' => $wpdb->get_results(
			"SELECT utm_campaign AS campaign, utm_source AS source, utm_medium AS medium,
			        COUNT(DISTINCT session_id) AS sessions, COUNT(*) AS pageviews
			 FROM $t WHERE $w GROUP BY utm_campaign, utm_source, utm_medium
			 ORDER BY sessions DESC, campaign ASC LIMIT $limit",
			ARRAY_A
		),
	);
}

function tgl_standin_ranked_column( $column, $w, $limit ) {
	global $wpdb;
	$t = tgl_standin_table();
	return $wpdb->get_results(
		"SELECT $column AS label, COUNT(*) AS count FROM (SELECT session_id, MIN($column) AS $column FROM $t WHERE $w GROUP BY session_id) AS s
		 GROUP BY $column ORDER BY count DESC, label ASC LIMIT $limit",
		ARRAY_A
	);
}

function tgl_standin_audience( $params ) {
	$w     = tgl_standin_where( tgl_standin_range( $params ) );
	$limit = tgl_standin_limit( $params );
	return array(
		'by_os'       => tgl_standin_ranked_column( 'os', $w, $limit ),
		'by_browser'  => tgl_standin_ranked_column( 'browser', $w, $limit ),
		'by_viewport' => array(),
		'by_language' => tgl_standin_ranked_column( 'language', $w, $limit ),
		'by_timezone' => array(),
		'by_device'   => tgl_standin_ranked_column( 'device', $w, $limit ),
		'by_country'  => tgl_standin_ranked_column( 'country', $w, $limit ),
	);
}

// Every session's page views in order: session id → list of [path, duration].
function tgl_standin_sessions( $params ) {
	global $wpdb;
	$t   = tgl_standin_table();
	$w   = tgl_standin_where( tgl_standin_range( $params ) );
	$out = array();
	foreach ( $wpdb->get_results( "SELECT session_id, path, duration, referrer, utm_source FROM $t WHERE $w ORDER BY session_id, seq", ARRAY_A ) as $r ) {
		$out[ $r['session_id'] ]['views'][] = array( $r['path'], (int) $r['duration'] );
		$out[ $r['session_id'] ]['source']  = '' !== $r['utm_source'] ? $r['utm_source'] : ( '' !== $r['referrer'] ? $r['referrer'] : '(direct)' );
	}
	return $out;
}

function tgl_standin_buckets( $values, $bands ) {
	$out = array();
	foreach ( $bands as $band ) {
		$n = 0;
		foreach ( $values as $v ) {
			if ( $v >= $band[0] && ( null === $band[1] || $v < $band[1] ) ) {
				++$n;
			}
		}
		$out[] = array(
			'bucket' => $band[2],
			'count'  => $n,
		);
	}
	return $out;
}

function tgl_standin_behavior( $params ) {
	global $wpdb;
	$t     = tgl_standin_table();
	$w     = tgl_standin_where( tgl_standin_range( $params ) );
	$limit = tgl_standin_limit( $params );
	$ends  = function ( $pick ) use ( $t, $w, $limit, $wpdb ) {
		return $wpdb->get_results(
			"SELECT v.path AS page, COUNT(*) AS count FROM $t v
			 JOIN (SELECT session_id, $pick(seq) AS seq FROM $t WHERE $w GROUP BY session_id) e ON e.session_id = v.session_id AND e.seq = v.seq
			 GROUP BY v.path ORDER BY count DESC, page ASC LIMIT $limit",
			ARRAY_A
		);
	};
	$sessions = tgl_standin_sessions( $params );
	$times    = array_map( fn( $s ) => array_sum( array_column( $s['views'], 1 ) ), $sessions );
	$depths   = array_map( fn( $s ) => count( $s['views'] ), $sessions );
	return array(
		'entry_pages'    => $ends( 'MIN' ),
		'exit_pages'     => $ends( 'MAX' ),
		'time_histogram' => tgl_standin_buckets( $times, array( array( 0, 10, '0–10s' ), array( 10, 30, '10–30s' ), array( 30, 60, '30–60s' ), array( 60, 180, '1–3 min' ), array( 180, 600, '3–10 min' ), array( 600, null, '10+ min' ) ) ),
		'session_depth'  => tgl_standin_buckets( $depths, array( array( 1, 2, '1 page' ), array( 2, 3, '2 pages' ), array( 3, 5, '3–4 pages' ), array( 5, 10, '5–9 pages' ), array( 10, null, '10+ pages' ) ) ),
	);
}

function tgl_standin_filter_options( $params ) {
	global $wpdb;
	$t    = tgl_standin_table();
	$w    = tgl_standin_where( tgl_standin_range( $params ) );
	$list = fn( $c ) => $wpdb->get_col( "SELECT $c FROM $t WHERE $w GROUP BY $c ORDER BY COUNT(*) DESC, $c ASC" );
	return array(
		'pages'         => $list( 'path' ),
		'browsers'      => $list( 'browser' ),
		'os'            => $list( 'os' ),
		'heatmap_pages' => array(),
	);
}

function tgl_standin_flow_sources( $params ) {
	$n = array();
	foreach ( tgl_standin_sessions( $params ) as $s ) {
		$n[ $s['source'] ] = ( $n[ $s['source'] ] ?? 0 ) + 1;
	}
	uksort( $n, fn( $a, $b ) => $n[ $b ] <=> $n[ $a ] ?: strcmp( $a, $b ) );
	return array( 'sources' => array_map( 'strval', array_keys( $n ) ) );
}

// Step k holds the page each session saw k-th, or "(exit)" one step after its
// last; with a focus page only sessions that reached it, from their first visit.
function tgl_standin_user_flow( $params ) {
	$steps  = max( 1, min( 10, (int) ( $params['steps'] ?? 4 ) ?: 4 ) );
	$min    = max( 1, (int) ( $params['min_sessions'] ?? 1 ) );
	$source = (string) ( $params['entry_source'] ?? '' );
	$focus  = (string) ( $params['focus_page'] ?? '' );
	$nodes  = array();
	$links  = array();
	$total  = 0;
	foreach ( tgl_standin_sessions( $params ) as $s ) {
		if ( '' !== $source && $s['source'] !== $source ) {
			continue;
		}
		$path = array_column( $s['views'], 0 );
		if ( '' !== $focus ) {
			$at = array_search( $focus, $path, true );
			if ( false === $at ) {
				continue;
			}
			$path = array_slice( $path, $at );
		}
		++$total;
		$len = count( $path );
		for ( $k = 1; $k <= $steps; $k++ ) {
			$page = $k <= $len ? $path[ $k - 1 ] : ( $k === $len + 1 ? '(exit)' : null );
			if ( null !== $page ) {
				$nodes[ $k ][ $page ] = ( $nodes[ $k ][ $page ] ?? 0 ) + 1;
			}
			if ( $k < $steps && $k <= $len ) {
				$key           = $k . "\0" . $path[ $k - 1 ] . "\0" . ( $k < $len ? $path[ $k ] : '(exit)' );
				$links[ $key ] = ( $links[ $key ] ?? 0 ) + 1;
			}
		}
	}
	$steps_out = new stdClass();
	ksort( $nodes );
	foreach ( $nodes as $k => $pages ) {
		uksort( $pages, fn( $a, $b ) => $pages[ $b ] <=> $pages[ $a ] ?: strcmp( $a, $b ) );
		foreach ( $pages as $page => $n ) {
			if ( $n >= $min ) {
				$steps_out->{$k}[] = array(
					'page'     => (string) $page,
					'sessions' => $n,
				);
			}
		}
	}
	$links_out = array();
	foreach ( $links as $key => $n ) {
		if ( $n >= $min ) {
			list( $step, $from, $to ) = explode( "\0", $key );
			$links_out[]              = array(
				'step'  => (int) $step,
				'from'  => $from,
				'to'    => $to,
				'count' => $n,
			);
		}
	}
	usort( $links_out, fn( $a, $b ) => $a['step'] <=> $b['step'] ?: $b['count'] <=> $a['count'] ?: strcmp( $a['from'], $b['from'] ) ?: strcmp( $a['to'], $b['to'] ) );
	return array(
		'steps'          => $steps_out,
		'links'          => $links_out,
		'total_sessions' => $total,
	);
}

function tgl_standin_journey( $params ) {
	global $wpdb;
	$t     = tgl_standin_table();
	$w     = tgl_standin_where( tgl_standin_range( $params ), 'a.' );
	$limit = tgl_standin_limit( $params, 100 );
	return array(
		'rows' => $wpdb->get_results(
			"SELECT a.path AS from_page, b.path AS to_page, COUNT(*) AS count FROM $t a
			 JOIN $t b ON b.session_id = a.session_id AND b.seq = a.seq + 1
			 WHERE $w GROUP BY a.path, b.path ORDER BY count DESC, from_page ASC, to_page ASC LIMIT $limit",
			ARRAY_A
		),
	);
}

const TGL_STANDIN_STATS = array(
	'overview'          => 'tgl_standin_overview',
	'audience'          => 'tgl_standin_audience',
	'behavior'          => 'tgl_standin_behavior',
	'woocommerce'       => 'tgl_standin_woocommerce',
	'clicks'            => 'tgl_standin_clicks',
	'pages'             => 'tgl_standin_pages',
	'referrers'         => 'tgl_standin_referrers',
	'campaigns'         => 'tgl_standin_campaigns',
	'filter-options'    => 'tgl_standin_filter_options',
	'user-flow'         => 'tgl_standin_user_flow',
	'user-flow/sources' => 'tgl_standin_flow_sources',
	'user-flow/journey' => 'tgl_standin_journey',
	'heatmap'           => 'tgl_standin_heatmap',
);

function tgl_standin_woocommerce() {
	return array( 'woocommerce_active' => false );
}

function tgl_standin_clicks() {
	return array( 'clicks' => array() );
}

function tgl_standin_heatmap() {
	return array();
}

// ---- export ----

const TGL_STANDIN_EXPORT_COLUMNS = array(
	'pageviews' => array( 'timestamp', 'session_id', 'page', 'time_on_page', 'scroll_depth', 'referrer', 'utm_source', 'utm_medium', 'utm_campaign', 'device', 'browser', 'os', 'country' ),
	'sessions'  => array( 'session_id', 'started_at', 'entry_page', 'exit_page', 'pageviews', 'duration', 'referrer', 'utm_source', 'utm_medium', 'utm_campaign', 'device', 'browser', 'os', 'viewport', 'language', 'timezone', 'country' ),
	'clicks'    => array( 'timestamp', 'session_id', 'page', 'x', 'y', 'element_tag', 'element_text', 'element_selector', 'href_protocol', 'href_value' ),
	'referrers' => array( 'domain', 'top_page', 'pageviews' ),
);

function tgl_standin_export_rows( $type, $params ) {
	global $wpdb;
	$t = tgl_standin_table();
	$w = tgl_standin_where( tgl_standin_range( $params ) );
	switch ( $type ) {
		case 'pageviews':
			return $wpdb->get_results(
				"SELECT DATE_FORMAT(viewed_at, '%Y-%m-%dT%H:%i:%sZ') AS timestamp, session_id, path AS page, duration AS time_on_page,
				        '' AS scroll_depth, referrer, utm_source, utm_medium, utm_campaign, device, browser, os, country
				 FROM $t WHERE $w ORDER BY viewed_at, session_id, seq",
				ARRAY_A
			);
		case 'sessions':
			return $wpdb->get_results(
				"SELECT session_id, DATE_FORMAT(MIN(viewed_at), '%Y-%m-%dT%H:%i:%sZ') AS started_at,
				        (SELECT path FROM $t f WHERE f.session_id = v.session_id ORDER BY seq LIMIT 1) AS entry_page,
				        (SELECT path FROM $t l WHERE l.session_id = v.session_id ORDER BY seq DESC LIMIT 1) AS exit_page,
				        COUNT(*) AS pageviews, SUM(duration) AS duration, MIN(referrer) AS referrer, MIN(utm_source) AS utm_source,
				        MIN(utm_medium) AS utm_medium, MIN(utm_campaign) AS utm_campaign, MIN(device) AS device, MIN(browser) AS browser,
				        MIN(os) AS os, '' AS viewport, MIN(language) AS language, '' AS timezone, MIN(country) AS country
				 FROM $t v WHERE $w GROUP BY session_id ORDER BY started_at, session_id",
				ARRAY_A
			);
		case 'referrers':
			return tgl_standin_referrers( $params, 100000 )['referrers'];
		default:
			return array();
	}
}

function tgl_standin_csv_cell( $v ) {
	$s = (string) $v;
	if ( preg_match( '/^[=+\-@\t\r]/', $s ) ) {
		$s = "'" . $s;
	}
	return preg_match( '/[",\r\n]|^\s|\s$/', $s ) ? '"' . str_replace( '"', '""', $s ) . '"' : $s;
}

function tgl_standin_export( WP_REST_Request $request ) {
	$format = (string) ( $request['format'] ?? 'csv' );
	$type   = (string) ( $request['data_type'] ?? 'pageviews' );
	if ( 'csv' !== $format && 'json' !== $format ) {
		return new WP_Error( 'rest_invalid_param', 'Invalid parameter(s): format', array( 'status' => 400 ) );
	}
	if ( ! isset( TGL_STANDIN_EXPORT_COLUMNS[ $type ] ) ) {
		return new WP_Error( 'rest_invalid_param', 'Invalid parameter(s): data_type', array( 'status' => 400 ) );
	}
	$rows     = tgl_standin_export_rows( $type, $request->get_query_params() );
	$name     = preg_replace( '/[^\w.-]/', '_', 'tgl-' . $type . '-' . ( $request['period'] ?? '30d' ) . '.' . $format );
	$response = new WP_REST_Response( 'json' === $format ? array( 'ok' => true, 'data' => $rows ) : null );
	$response->header( 'Content-Disposition', 'attachment; filename="' . $name . '"' );
	if ( 'csv' === $format ) {
		$lines = array( implode( ',', TGL_STANDIN_EXPORT_COLUMNS[ $type ] ) );
		foreach ( $rows as $r ) {
			$lines[] = implode( ',', array_map( fn( $c ) => tgl_standin_csv_cell( $r[ $c ] ?? '' ), TGL_STANDIN_EXPORT_COLUMNS[ $type ] ) );
		}
		$response->header( 'Content-Type', 'text/csv; charset=UTF-8' );
		$response->tgl_csv = implode( "\r\n", $lines ) . "\r\n";
	}
	return $response;
}

// The REST server sends JSON; a CSV export is sent as it is, after core's
// own headers (CORS included) are out.
add_filter(
	'rest_pre_serve_request',
	function ( $served, $result ) {
		if ( ! $served && $result instanceof WP_REST_Response && isset( $result->tgl_csv ) ) {
			echo $result->tgl_csv; // phpcs:ignore WordPress.Security.EscapeOutput -- a CSV file, not markup.
			return true;
		}
		return $served;
	},
	20,
	2
);

// ---- app codes ----

function tgl_standin_code_hash( $code ) {
	return hash_hmac( 'sha256', $code, wp_salt( 'auth' ) );
}

// A fresh six-digit code for the user, valid for 15 minutes; it replaces the
// one issued before.
function tgl_standin_issue_app_code( $user_id ) {
	$code = str_pad( (string) random_int( 0, 999999 ), 6, '0', STR_PAD_LEFT );
	update_user_meta( $user_id, 'tgl_app_code', tgl_standin_code_hash( $code ) );
	update_user_meta( $user_id, 'tgl_app_code_expires', time() + TGL_STANDIN_CODE_TTL );
	return $code;
}

function tgl_standin_verify_otp( WP_REST_Request $request ) {
	$code = preg_replace( '/\D/', '', (string) ( $request['otp'] ?? '' ) );
	$bad  = (int) get_transient( 'tgl_otp_failures' );
	if ( $bad >= TGL_STANDIN_CODE_TRIES ) {
		return new WP_Error( 'tgl_otp_locked', 'Too many wrong app codes. Wait 15 minutes, then generate a new one under Profile → Tallyglass App.', array( 'status' => 429 ) );
	}
	$users = 6 === strlen( $code ) ? get_users(
		array(
			'meta_key'   => 'tgl_app_code', // phpcs:ignore WordPress.DB.SlowDBQuery
			'meta_value' => tgl_standin_code_hash( $code ), // phpcs:ignore WordPress.DB.SlowDBQuery
			'number'     => 1,
		)
	) : array();
	if ( ! $users ) {
		set_transient( 'tgl_otp_failures', $bad + 1, TGL_STANDIN_CODE_TTL );
		return new WP_Error( 'tgl_invalid_otp', 'Invalid app code. Check the six digits under Profile → Tallyglass App.', array( 'status' => 403 ) );
	}
	$user = $users[0];
	// One use only, expired or not.
	$expires = (int) get_user_meta( $user->ID, 'tgl_app_code_expires', true );
	delete_user_meta( $user->ID, 'tgl_app_code' );
	delete_user_meta( $user->ID, 'tgl_app_code_expires' );
	if ( $expires < time() ) {
		return new WP_Error( 'tgl_otp_expired', 'This app code has expired. Generate a new one under Profile → Tallyglass App.', array( 'status' => 403 ) );
	}
	return array(
		'ok'   => true,
		'data' => array(
			'verified'   => true,
			'site_url'   => untrailingslashit( home_url() ),
			'username'   => $user->user_login,
			'site_label' => get_bloginfo( 'name' ),
		),
	);
}

add_action( 'show_user_profile', 'tgl_standin_profile_section' );

function tgl_standin_profile_section( $user ) {
	$code = get_transient( 'tgl_shown_code_' . $user->ID );
	delete_transient( 'tgl_shown_code_' . $user->ID );
	$url = wp_nonce_url( admin_url( 'admin-post.php?action=tgl_generate_code' ), 'tgl_generate_code' );
	echo '<h2>Tallyglass App</h2><table class="form-table" role="presentation"><tr><th>App code</th><td>';
	if ( $code ) {
		echo '<p><strong id="tgl-app-code">' . esc_html( $code ) . '</strong></p><p class="description">Type it into the Tallyglass app with this site\'s address. It is valid for 15 minutes and works once.</p>';
	}
	echo '<a class="button" id="tgl-generate-code" href="' . esc_url( $url ) . '">Generate App Code</a></td></tr></table>';
}

add_action(
	'admin_post_tgl_generate_code',
	function () {
		check_admin_referer( 'tgl_generate_code' );
		$user_id = get_current_user_id();
		set_transient( 'tgl_shown_code_' . $user_id, tgl_standin_issue_app_code( $user_id ), MINUTE_IN_SECONDS );
		wp_safe_redirect( admin_url( 'profile.php#tgl-app-code' ) );
		exit;
	}
);

// ---- user settings: the shared site list ----

function tgl_standin_clean_sites( $list ) {
	$out = array();
	foreach ( array_slice( $list, 0, TGL_STANDIN_MAX_SITES ) as $r ) {
		if ( ! is_array( $r ) ) {
			continue;
		}
		$text  = fn( $k, $max ) => is_scalar( $r[ $k ] ?? '' ) ? mb_substr( (string) ( $r[ $k ] ?? '' ), 0, $max ) : '';
		$out[] = array(
			'id'      => $text( 'id', 200 ),
			'label'   => $text( 'label', 500 ),
			'siteUrl' => $text( 'siteUrl', 2048 ),
			'appUrl'  => $text( 'appUrl', 2048 ),
		);
	}
	return $out;
}

function tgl_standin_user_settings( WP_REST_Request $request ) {
	$user_id = get_current_user_id();
	if ( 'POST' === $request->get_method() ) {
		$sites = $request->get_json_params()['sites'] ?? null;
		if ( ! is_array( $sites ) || ! array_is_list( $sites ) ) {
			return new WP_Error( 'rest_invalid_param', 'Invalid parameter(s): sites', array( 'status' => 400 ) );
		}
		update_user_meta( $user_id, 'tgl_sites', wp_json_encode( tgl_standin_clean_sites( $sites ) ) );
	}
	$stored = json_decode( (string) get_user_meta( $user_id, 'tgl_sites', true ), true );
	return array(
		'ok'   => true,
		'data' => array( 'sites' => is_array( $stored ) ? $stored : array() ),
	);
}

// ---- routes ----

function tgl_standin_info() {
	return array(
		'ok'   => true,
		'data' => array(
			'version'            => get_option( 'tgl_standin_version', '0.0.0' ),
			'channel'            => 'stable',
			'env'                => 'production',
			'site_url'           => untrailingslashit( home_url() ),
			'site_label'         => get_bloginfo( 'name' ),
			'woocommerce_active' => false,
		),
	);
}

function tgl_standin_ai_tool( WP_REST_Request $request ) {
	$tool   = (string) ( $request['tool'] ?? '' );
	$params = is_array( $request['params'] ?? null ) ? $request['params'] : array();
	$params['limit'] = min( 100, tgl_standin_limit( $params ) );
	switch ( $tool ) {
		case 'overview':
			$data = tgl_standin_overview( $params );
			break;
		case 'pages':
			$data = tgl_standin_pages( $params )['pages'];
			break;
		case 'referrers':
			$data = tgl_standin_referrers( $params )['referrers'];
			break;
		case 'behavior':
			$data = tgl_standin_behavior( $params );
			break;
		case 'audience':
			$a    = tgl_standin_audience( $params );
			$data = array();
			foreach ( array( 'browser', 'os', 'device', 'viewport', 'language', 'timezone', 'country' ) as $k ) {
				$data[ $k . '_labels' ] = $a[ 'by_' . $k ];
			}
			break;
		default:
			return new WP_Error( 'tgl_unknown_tool', 'Unknown tool.', array( 'status' => 400 ) );
	}
	return array(
		'ok'   => true,
		'data' => array(
			'tool' => $tool,
			'data' => $data,
		),
	);
}

function tgl_standin_logged_in() {
	return is_user_logged_in();
}

add_action(
	'rest_api_init',
	function () {
		$public = '__return_true';
		$route  = function ( $path, $methods, $callback, $permission = 'tgl_standin_logged_in' ) {
			register_rest_route(
				'tgl/v1',
				'/' . $path,
				array(
					'methods'             => $methods,
					'callback'            => $callback,
					'permission_callback' => $permission,
				)
			);
		};
		$route( 'info', 'GET', 'tgl_standin_info', $public );
		$route( 'verify-otp', 'POST', 'tgl_standin_verify_otp', $public );
		$route( 'user-settings', 'GET, POST', 'tgl_standin_user_settings' );
		$route( 'export', 'GET', 'tgl_standin_export' );
		$route( 'ai/tool', 'POST', 'tgl_standin_ai_tool' );
		foreach ( TGL_STANDIN_STATS as $path => $fn ) {
			$route(
				$path,
				'GET',
				function ( WP_REST_Request $request ) use ( $fn ) {
					return array(
						'ok'   => true,
						'data' => $fn( $request->get_query_params() ),
					);
				}
			);
		}
	}
);
