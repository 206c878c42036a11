// A scripted user agent that stands for the browser of a sign-in: it follows the authorization
// URL, signs in on the provider's login page, answers its consent page and follows the redirect
// to the application's loopback listener, as a person with a browser would.
//
//   node user-agent.mjs [--login NAME] [--mode MODE] [--report FILE] [--delay-ms MS]
//                       [--url-file FILE] [--go-file FILE] URL
//
// MODE: consent (the default), refuse (the cancel link instead of consent), wrong-state (the
// redirect reaches the listener with another state), ignore (never opens the URL), fail (exits
// with status 3 at once). --report writes what happened as one JSON line: the steps' paths,
// never a code or token. --delay-ms waits that long before the URL is opened, as a person who
// takes their time, and --go-file until that file exists (at most a minute), for a test that
// decides when the user goes on; --url-file writes the URL it was given to the file first, for
// a test that stands for another program on the machine that read it. The exit status is 0
// when the listener answered 200.
import fs from 'node:fs';
import { parseArgs } from 'node:util';

const { values: options, positionals } = parseArgs({
  allowPositionals: true,
  options: {
    login: { type: 'string', default: 'alice' },
    mode: { type: 'string', default: 'consent' },
    report: { type: 'string' },
    'delay-ms': { type: 'string', default: '0' },
    'url-file': { type: 'string' },
    'go-file': { type: 'string' },
  },
});

const steps = [];
function finish(status, outcome) {
  try {
    if (options.report) fs.appendFileSync(options.report, `${JSON.stringify({ outcome, status, steps })}\n`);
  } catch {
    // The test that asked for the report has ended and taken its folder with it.
  }
  process.exit(status);
}

if (options['url-file'] && positionals.length === 1) {
  fs.writeFileSync(`${options['url-file']}.new`, positionals[0]);
  fs.renameSync(`${options['url-file']}.new`, options['url-file']);
}
if (options.mode === 'fail') finish(3, 'failed on purpose');
if (options.mode === 'ignore') finish(0, 'ignored');
if (positionals.length !== 1) finish(2, 'usage: user-agent.mjs [options] URL');

// Cookies by name, each sent only below its path, as a browser does.
const cookies = new Map();
function remember(response) {
  for (const line of response.headers.getSetCookie()) {
    const [pair, ...attributes] = line.split(';').map((part) => part.trim());
    const [name, ...value] = pair.split('=');
    const pathAttribute = attributes.find((attribute) => attribute.toLowerCase().startsWith('path='));
    const expired = attributes.some((attribute) => /^max-age=0$/i.test(attribute) || /^expires=thu, 01 jan 1970/i.test(attribute));
    const key = `${name}|${pathAttribute ? pathAttribute.slice(5) : '/'}`;
    if (expired) cookies.delete(key);
    else cookies.set(key, { name, value: value.join('='), path: pathAttribute ? pathAttribute.slice(5) : '/' });
  }
}
function cookieHeader(url) {
  const path = new URL(url).pathname;
  return [...cookies.values()]
    .filter((cookie) => path === cookie.path || path.startsWith(cookie.path.endsWith('/') ? cookie.path : `${cookie.path}/`))
    .map((cookie) => `${cookie.name}=${cookie.value}`)
    .join('; ');
}

const loopback = /^http:\/\/127\.0\.0\.1:\d+\//;

// Requests the URL and follows redirects by hand until a page arrives or the redirect leads to
// the loopback listener, whose URL is returned unrequested.
async function visit(url, init = {}) {
  let next = url;
  let request = init;
  for (let hops = 0; hops < 20; hops += 1) {
    if (loopback.test(next) && !next.startsWith(new URL(positionals[0]).origin)) return { redirect: next };
    steps.push(`${request.method || 'GET'} ${new URL(next).pathname}`);
    const response = await fetch(next, {
      ...request,
      redirect: 'manual',
      headers: { ...(request.headers || {}), cookie: cookieHeader(next) },
    });
    remember(response);
    if (response.status >= 300 && response.status < 400) {
      next = new URL(response.headers.get('location'), next).href;
      request = {};
      continue;
    }
    return { url: next, status: response.status, page: await response.text() };
  }
  throw new Error('too many redirects');
}

function form(page, url) {
  const action = /<form[^>]*action="([^"]+)"/.exec(page);
  if (!action) throw new Error(`no form on the page at ${new URL(url).pathname}`);
  return new URL(action[1].replace(/&amp;/g, '&'), url).href;
}

function post(url, fields) {
  return visit(url, {
    method: 'POST',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: new URLSearchParams(fields).toString(),
  });
}

try {
  await new Promise((resolve) => { setTimeout(resolve, Number(options['delay-ms'])); });
  for (let waited = 0; options['go-file'] && !fs.existsSync(options['go-file']) && waited < 60000; waited += 50) {
    await new Promise((resolve) => { setTimeout(resolve, 50); });
  }
  let result = await visit(positionals[0]);
  for (let pages = 0; !result.redirect && pages < 4; pages += 1) {
    if (result.status !== 200) finish(4, `the provider answered ${result.status}`);
    if (result.page.includes('name="prompt" value="login"')) {
      result = await post(form(result.page, result.url), { prompt: 'login', login: options.login, password: 'any' });
    } else if (result.page.includes('name="prompt" value="consent"')) {
      if (options.mode === 'refuse') {
        const cancel = /<a href="([^"]*\/abort)"/.exec(result.page);
        if (!cancel) finish(4, 'no cancel link on the consent page');
        result = await visit(new URL(cancel[1], result.url).href);
      } else {
        result = await post(form(result.page, result.url), { prompt: 'consent' });
      }
    } else {
      finish(4, 'a page that is neither login nor consent');
    }
  }
  if (!result.redirect) finish(4, 'no redirect to the listener');

  const redirect = new URL(result.redirect);
  if (options.mode === 'wrong-state') redirect.searchParams.set('state', 'a-state-never-sent');
  steps.push(`GET listener ${redirect.pathname}`);
  const answer = await fetch(redirect.href, { redirect: 'manual' });
  await answer.text();
  finish(answer.status === 200 ? 0 : 5, `the listener answered ${answer.status}`);
} catch (error) {
  finish(6, `failed: ${error.message}`);
}
