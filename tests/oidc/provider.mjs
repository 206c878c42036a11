// A real OpenID Connect provider on 127.0.0.1 for the sign-in tests, on a port the system
// chooses. It serves one public native client (PKCE, loopback redirects, refresh tokens) and
// one confidential client that may introspect tokens.
//
//   node provider.mjs --dir DIR [--access-token-ttl S] [--id-token-alg ALG]
//                     [--tamper audience|nonce|signature|issuer|expired|none-alg|hs256|deep-claims]
//                     [--advertised-algs ALG,...] [--deep-json discovery|keys|token]
//                     [--omit-expires-in] [--jwt-access-tokens]
//
// Once it listens it writes DIR/provider.json (issuer, client identifiers, the introspecting
// client's secret, made afresh for each run). It runs while DIR/lease exists, and at most
// --lifetime seconds, so a test that stops it deletes the lease, and a test that crashed leaves
// nothing running for long. --tamper rewrites the ID token of every authorization code
// exchange, as a provider in the wrong hands or a faulty one would send it. ALG is any of RS256,
// RS384, RS512, PS256, PS384, PS512, ES256, ES384, ES512 and EdDSA; --advertised-algs makes the
// discovery document list only those. --deep-json answers that request with an object nested
// 100 000 levels deep; --omit-expires-in leaves expires_in out of token answers, as RFC 6749
// allows; --jwt-access-tokens issues access tokens as JWTs.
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
    'advertised-algs': { type: 'string', default: '' },
    'deep-json': { type: 'string', default: '' },
    'omit-expires-in': { type: 'boolean', default: false },
    'jwt-access-tokens': { type: 'boolean', default: false },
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
// A key of its own for any other ID token algorithm.
const idTokenAlgorithms = ['RS256', 'RS384', 'RS512', 'PS256', 'PS384', 'PS512', 'ES256', 'ES384', 'ES512', 'EdDSA'];
function keyFor(alg) {
  const kid = `${alg.toLowerCase()}-1`;
  if (alg.startsWith('RS') || alg.startsWith('PS')) return signingKey('rsa', { modulusLength: 2048 }, alg, kid);
  if (alg === 'ES384') return signingKey('ec', { namedCurve: 'P-384' }, alg, kid);
  if (alg === 'ES512') return signingKey('ec', { namedCurve: 'P-521' }, alg, kid);
  if (alg === 'EdDSA') return signingKey('ed25519', undefined, alg, kid);
  throw new Error(`unknown ID token algorithm ${alg}`);
}
const extraKeys = ['RS256', 'ES256'].includes(options['id-token-alg']) ? [] : [keyFor(options['id-token-alg']).jwk];
const apiResource = 'urn:standin:data';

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
  jwks: { keys: [rsa.jwk, ec.jwk, ...extraKeys] },
  enabledJWA: { idTokenSigningAlgValues: idTokenAlgorithms },
  cookies: { keys: [crypto.randomBytes(32).toString('base64url')] },
  features: {
    devInteractions: { enabled: true },
    introspection: { enabled: true },
    revocation: { enabled: true },
    ...(options['jwt-access-tokens'] ? {
      resourceIndicators: {
        enabled: true,
        defaultResource: () => apiResource,
        useGrantedResource: () => true,
        getResourceServerInfo: () => ({
          scope: 'data:read', accessTokenFormat: 'jwt', accessTokenTTL: Number(options['access-token-ttl']),
        }),
      },
    } : {}),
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
    case 'deep-claims': {
      // Nested as deep as fits in 16 KiB of token, and never closed.
      const signature = idToken.slice(idToken.lastIndexOf('.'));
      return `${headerPart}.${base64url(`{"a":${'['.repeat(11000)}`)}${signature}`;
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

// Answers the way a faulty or hostile provider would.
const deepJson = `{"a":${'['.repeat(100000)}${']'.repeat(100000)}}`;
const deepPaths = { discovery: '/.well-known/openid-configuration', keys: '/jwks', token: '/token' };
provider.use(async (ctx, next) => {
  await next();
  if (options['deep-json'] && ctx.path === deepPaths[options['deep-json']]) {
    ctx.type = 'application/json';
    ctx.body = deepJson;
  } else if (options['advertised-algs'] && ctx.path === deepPaths.discovery) {
    ctx.body = { ...ctx.body, id_token_signing_alg_values_supported: options['advertised-algs'].split(',') };
  } else if (options['omit-expires-in'] && ctx.path === '/token' && ctx.body && ctx.body.access_token) {
    const { expires_in: omitted, ...rest } = ctx.body;
    ctx.body = rest;
  }
});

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
    // Should a connection keep the server from closing, the provider ends a second later anyway.
    setTimeout(() => process.exit(0), 1000);
  }
}, 50);
