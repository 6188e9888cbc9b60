// Runs in the first page the shell's test twin loads (through TG_TEST_SCRIPT)
// as the body of an async function; what it returns is printed as JSON for
// question.sh. It asks a confirm() of 3.4 MB in 11,000 lines, as a hostile
// site's account list once made the page do, and returns the answer once the
// dialog is closed.
const line = 'My Shop \u2014 https://shop.example/ '.repeat(10) + '\n';
const answer = window.confirm('Sites offered:\n' + line.repeat(11_000) + 'Add these sites?');
return { step: 'done', answer };
