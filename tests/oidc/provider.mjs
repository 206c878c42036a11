// A real OpenID Connect provider on 127.0.0.1 for the sign-in tests, on a port the system
// chooses. It serves one public native client (PKCE, loopback redirects, refresh tokens) and
// one confidential client that may introspect tokens.
//
//   node provider.mjs --dir DIR [--access-token-ttl S] [--id-token-alg RS256|ES256]
//                     [--tamper audience|nonce|signature|issuer|expired|none-alg|hs256]
//
// Once it listens it writes DIR/provider.json (issuer, client identifiers, the introspecting
// client's secret, made afresh for each run). It runs while DIR/lease exists, and at most
// --lifetime seconds, so a test that stops it deletes the lease, and a test that crashed leaves
// nothing running for long. --tamper rewrites the ID token of every authorization code
// exchange, as a provider in the wrong hands or a faulty one would send it.
import crypto from 'node:crypto';
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { parseArgs } from 'node:util';

const { values: options } = parseArgs({
  options: {
    dir: { type: 'string' },
    'access-token-ttl': { type: 'string', default: '60' },
    'id-token-alg': { type: 'string', default: 'RS256' },
    tamper: { type: 'string', default: '' },
    lifetime: { type: 'string', default: '180' },
  },
});
if (!options.dir) {
  console.error('provider: --dir is required');
  process.exit(2);
}

// The provider's own notices go to DIR/provider.log, not into the test's output.
const notices = fs.createWriteStream(path.join(options.dir, 'provider.log'), { flags: 'a' });
for (const level of ['log', 'info', 'warn', 'error']) {
  console[level] = (...parts) => notices.write(`${parts.join(' ')}\n`);
}
const { default: Provider } = await import('oidc-provider');

const nativeClientId = 'standin-native';
const introspectionClientId = 'resource-server';
const introspectionSecret = crypto.randomBytes(32).toString('base64url');

function signingKey(type, parameters, alg, kid) {
  const { privateKey } = crypto.generateKeyPairSync(type, parameters);
  return { privateKey, jwk: { ...privateKey.export({ format: 'jwk' }), alg, use: 'sig', kid } };
}
const rsa = signingKey('rsa', { modulusLength: 2048 }, 'RS256', 'rsa-1');
const ec = signingKey('ec', { namedCurve: 'P-256' }, 'ES256', 'ec-1');

const server = http.createServer();
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const issuer = `http://127.0.0.1:${server.address().port}`;

const provider = new Provider(issuer, {
  clients: [
    {
      client_id: nativeClientId,
      application_type: 'native',
      token_endpoint_auth_method: 'none',
      redirect_uris: ['http://127.0.0.1/callback'],
      grant_types: ['authorization_code', 'refresh_token'],
      response_types: ['code'],
      id_token_signed_response_alg: options['id-token-alg'],
    },
    {
      client_id: introspectionClientId,
      client_secret: introspectionSecret,
      token_endpoint_auth_method: 'client_secret_post',
      redirect_uris: [],
      grant_types: [],
      response_types: [],
    },
  ],
  jwks: { keys: [rsa.jwk, ec.jwk] },
  cookies: { keys: [crypto.randomBytes(32).toString('base64url')] },
  features: {
    devInteractions: { enabled: true },
    introspection: { enabled: true },
    revocation: { enabled: true },
  },
  scopes: ['openid', 'profile', 'offline_access', 'data:read'],
  claims: { openid: ['sub'], profile: ['name', 'preferred_username'] },
  // Scope claims in the ID token, so that a sign-in may report one of them as the user.
  conformIdTokenClaims: false,
  findAccount: (ctx, id) => ({
    accountId: id,
    claims: () => ({ sub: id, name: `Test ${id}`, preferred_username: `${id}.user` }),
  }),
  ttl: {
    AccessToken: Number(options['access-token-ttl']),
    AuthorizationCode: 60,
    IdToken: 600,
    RefreshToken: 3600,
    Interaction: 600,
    Session: 3600,
    Grant: 3600,
  },
});

function base64url(value) {
  return Buffer.from(value).toString('base64url');
}

function resign(header, claims, privateKey) {
  const input = `${base64url(JSON.stringify(header))}.${base64url(JSON.stringify(claims))}`;
  const signature = header.alg === 'ES256'
    ? crypto.sign('sha256', Buffer.from(input), { key: privateKey, dsaEncoding: 'ieee-p1363' })
    : crypto.sign('sha256', Buffer.from(input), privateKey);
  return `${input}.${signature.toString('base64url')}`;
}

function tamper(idToken, mode) {
  const [headerPart, claimsPart] = idToken.split('.');
  const header = JSON.parse(Buffer.from(headerPart, 'base64url'));
  const claims = JSON.parse(Buffer.from(claimsPart, 'base64url'));
  const key = header.alg === 'ES256' ? ec.privateKey : rsa.privateKey;
  switch (mode) {
    case 'audience':
      return resign(header, { ...claims, aud: 'another-client' }, key);
    case 'nonce':
      return resign(header, { ...claims, nonce: 'not-the-nonce-sent' }, key);
    case 'issuer':
      return resign(header, { ...claims, iss: 'http://127.0.0.1:1' }, key);
    case 'expired':
      return resign(header, { ...claims, iat: claims.iat - 7200, exp: claims.iat - 3600 }, key);
    case 'signature': {
      // Signed by a key of the same type and name that the key set does not hold.
      const stranger = header.alg === 'ES256'
        ? signingKey('ec', { namedCurve: 'P-256' }, 'ES256', header.kid)
        : signingKey('rsa', { modulusLength: 2048 }, 'RS256', header.kid);
      return resign(header, claims, stranger.privateKey);
    }
    case 'none-alg':
      return `${base64url(JSON.stringify({ alg: 'none' }))}.${claimsPart}.`;
    case 'hs256': {
      // An HMAC algorithm keyed with the client's identifier, which anybody may know.
      const input = `${base64url(JSON.stringify({ ...header, alg: 'HS256' }))}.${claimsPart}`;
      return `${input}.${crypto.createHmac('sha256', nativeClientId).update(input).digest('base64url')}`;
    }
    default:
      throw new Error(`unknown tamper mode ${mode}`);
  }
}

if (options.tamper) {
  provider.use(async (ctx, next) => {
    await next();
    if (ctx.path === '/token' && ctx.method === 'POST' && ctx.body && ctx.body.id_token
        && ctx.oidc?.params?.grant_type === 'authorization_code') {
      ctx.body = { ...ctx.body, id_token: tamper(ctx.body.id_token, options.tamper) };
    }
  });
}

server.on('request', provider.callback());

const facts = {
  issuer,
  client_id: nativeClientId,
  introspection_client_id: introspectionClientId,
  introspection_client_secret: introspectionSecret,
};
const factsFile = path.join(options.dir, 'provider.json');
fs.writeFileSync(`${factsFile}.new`, JSON.stringify(facts));
fs.renameSync(`${factsFile}.new`, factsFile);

const lease = path.join(options.dir, 'lease');
const deadline = Date.now() + Number(options.lifetime) * 1000;
const watch = setInterval(() => {
  if (!fs.existsSync(lease) || Date.now() > deadline) {
    clearInterval(watch);
    server.closeAllConnections();
    server.close(() => process.exit(0));
  }
}, 50);
