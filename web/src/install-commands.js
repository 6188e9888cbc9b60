// Where the desktop app is downloaded from and the APT set-up shown to users.
// No imports and no page access: the page build (tools/build-web.mjs) writes the
// welcome blocks from it under Node, and the install view shows it at run time.

// The maker's download server.
export const DOWNLOAD_BASE = 'https://download.tallyglass.app';

// The development and test deployments serve their own packages; their Windows
// installers carry the edition in the file name.
export const ENVIRONMENT_DOWNLOADS = {
  development: { base: 'https://dev.tallyglass.app', edition: '(Dev)' },
  test: { base: 'https://test.tallyglass.app', edition: '(Test)' },
};

export const APT_INSTALL = 'sudo apt install tallyglass';
// Brings an installed package up to the repository's newest too.
export const APT_UPDATE = 'sudo apt update && ' + APT_INSTALL;

export function downloadLinks(base = DOWNLOAD_BASE, edition = '') {
  return {
    debAmd64: base + '/dist/tallyglass-linux-amd64.deb',
    debArm64: base + '/dist/tallyglass-linux-arm64.deb',
    windows: base + '/dist/tallyglass-windows' + edition + '.exe',
  };
}

// The repository set-up: three commands, each its first line and its continuation lines.
function aptSetup(base, gpgOptions) {
  return [
    ['curl -fsSL ' + base + '/apt/public.gpg \\',
      '| sudo gpg ' + gpgOptions + '--dearmor -o /usr/share/keyrings/tallyglass.gpg'],
    ['echo "deb [arch=$(dpkg --print-architecture) signed-by=/usr/share/keyrings/tallyglass.gpg] \\',
      base + '/apt stable main" \\',
      '| sudo tee /etc/apt/sources.list.d/tallyglass.list'],
    [APT_UPDATE],
  ];
}

function layOut(commands, indent, between) {
  return commands.map(([first, ...rest]) => [first, ...rest.map((line) => indent + line)].join('\n')).join(between);
}

// As shown on the welcome screen.
export function aptCommandsWelcome(base = DOWNLOAD_BASE) {
  return layOut(aptSetup(base, ''), '  ', '\n');
}

// The install view's variant: gpg overwrites an existing key ring without asking,
// and the commands stand apart.
export function aptCommandsView(base = DOWNLOAD_BASE) {
  return layOut(aptSetup(base, '--batch --yes '), '    ', '\n\n');
}
