// Agent enrolment on the local dashboard server: the install script that
// "/install.sh" serves, and the exchange of an enroll token for a device
// credential that the script performs. The script registers the host it
// runs on as an agent device of the token's workspace; it installs nothing.
import { randomBytes } from 'node:crypto';
import { HttpError, objectBody, requireText, textField } from './http-util.mjs';
import { tokenDigest } from './agents.mjs';

/** Characters of an enroll token that identify it in lists and live messages. */
export const ENROLL_PREFIX_CHARS = 14;
const HOSTNAME_MAX = 63;

/**
 * Mints a token for a workspace; the list entry keeps only its prefix, and
 * only a digest of the token is kept (the relay channel and the install
 * script's exchange both look it up there).
 * @returns {{token: string, prefix: string, entry: object}}
 */
export function mintEnrollToken(store, workspaceId, { label, expiresAt }) {
  const token = `cv_enr_${randomBytes(16).toString('hex')}`;
  const prefix = token.slice(0, ENROLL_PREFIX_CHARS);
  const ws = store.workspaceById(workspaceId);
  const entry = { id: store.newId('et'), prefix, label, workspace_name: ws?.name || '', revoked: false, expired: false, expires_at: expiresAt };
  store.world.platform.enroll_tokens.unshift(entry);
  store.enrollSecrets.set(tokenDigest(token), { workspaceId, tokenId: entry.id });
  return { token, prefix, entry };
}

/** The install script, for a POSIX shell; the server address is this server's own. */
export function installScript(serverUrl) {
  return `#!/bin/sh
# corvantis agent set-up served by the local dashboard server: exchanges the
# enroll token for this host's device credential and registers the host.
set -eu
server='${serverUrl.replace(/'/g, '')}'
token=''
site=''
name=$(hostname 2>/dev/null || echo corvantis-agent)
while [ $# -gt 0 ]; do
  case "$1" in
    --token) token=\${2-}; shift 2 ;;
    --site) site=\${2-}; shift 2 ;;
    --name) name=\${2-}; shift 2 ;;
    *) shift ;;
  esac
done
[ -n "$token" ] || { echo "install.sh: --token is required" >&2; exit 2; }
json() { printf '%s' "$1" | sed 's/\\\\/\\\\\\\\/g; s/"/\\\\"/g'; }
body=$(printf '{"token":"%s","hostname":"%s","site":"%s"}' "$(json "$token")" "$(json "$name")" "$(json "$site")")
curl -fsS -H 'Content-Type: application/json' --data "$body" "$server/api/agent/enroll" >/dev/null
echo "corvantis: $name enrolled"
`;
}

/** POST /api/agent/enroll {token, hostname, site}: the new agent device. */
export function enrollAgent(ctx) {
  const body = objectBody(ctx.body);
  const token = requireText(body, 'token', 'token', 200);
  const found = ctx.store.enrollSecrets.get(tokenDigest(token));
  const entry = found && ctx.store.world.platform.enroll_tokens.find((t) => t.id === found.tokenId);
  if (!found || !entry || entry.revoked || entry.expired || Date.parse(entry.expires_at) <= Date.now()) {
    throw new HttpError(401, 'Enroll token is invalid or expired');
  }
  const ws = found.workspaceId;
  const name = textField(body, 'hostname').replace(/[^A-Za-z0-9._ -]/g, '').trim().slice(0, HOSTNAME_MAX) || 'corvantis-agent';
  const wanted = textField(body, 'site').trim().toLowerCase();
  const sites = ctx.store.sites(ws);
  const site = sites.find((s) => s.id.toLowerCase() === wanted || String(s.name).toLowerCase() === wanted) || sites[0];
  const now = new Date().toISOString();
  const device = ctx.store.addDevice(ws, {
    name, mode: 'agent', status: 'online', site_id: site ? site.id : 'home', addr: '', mac: '', vendor: '', device_type: 'linux-host',
    os: 'linux', agent_version: ctx.store.world.latest_agent_version, last_seen: now, is_favorite: false, is_site_relay: false,
    is_demo: false, token_revoked_at: '', open_ports: [], services: [], enroll_token_prefix: entry.prefix,
    watchdog_rules: { fleet_monitored: true, alert_on_offline: true },
  });
  const deviceToken = `cv_dev_${randomBytes(16).toString('hex')}`;
  ctx.store.grantDeviceCredential(ws, device, deviceToken, tokenDigest);
  ctx.live.broadcast(ws, { type: 'agent_enrolled', device, is_new: true, auth_kind: 'enroll', enroll_token_prefix: entry.prefix });
  return { ok: true, device_id: device.id, device_token: deviceToken };
}
