// Sample data of the local dashboard server. `seedData` returns a fresh,
// independent copy every call, so a reset can never be polluted by earlier
// mutations. Times are relative to `now` so the sample fleet always looks
// recent.
import { displayCapture, telemetryCard } from './snapshots.mjs';

const MINUTE_MS = 60 * 1000;
const HOUR_MS = 60 * MINUTE_MS;
const DAY_MS = 24 * HOUR_MS;

/** Password given to every seeded account unless DASHBOARD_SAMPLE_PASSWORD is set. */
export const DEFAULT_SAMPLE_PASSWORD = 'corvantis-sample';

export const OPERATOR_USERNAME = 'operator';
export const PLAIN_USERNAME = 'maya';
/** A new account: its workspace holds only its own desktop companion, and the quick-start guide is not dismissed yet. */
export const NEW_USERNAME = 'noor';

function iso(now, agoMs) {
  return new Date(now - agoMs).toISOString();
}

function users(now, password) {
  return [
    {
      id: 'u-operator', username: OPERATOR_USERNAME, display_name: 'Olive Operator', email: 'operator@corvantis.example',
      email_verified: true, pending_email: '', has_password: true, password, oauth_providers: ['github'],
      marketing_opt_in: false, session_count: 1, is_admin: true, status: 'active', created_at: iso(now, 400 * DAY_MS),
      workspace_ids: ['ws-harbor'], current_workspace_id: 'ws-harbor',
    },
    {
      id: 'u-maya', username: PLAIN_USERNAME, display_name: 'Maya Lind', email: 'maya@example.org',
      email_verified: true, pending_email: '', has_password: true, password, oauth_providers: [],
      marketing_opt_in: true, session_count: 2, is_admin: false, status: 'active', created_at: iso(now, 90 * DAY_MS),
      workspace_ids: ['ws-harbor', 'ws-flat'], current_workspace_id: 'ws-harbor',
    },
    {
      id: 'u-jonas', username: 'jonas', display_name: 'Jonas Berg', email: 'jonas@example.net',
      email_verified: false, pending_email: '', has_password: false, password: null, oauth_providers: ['google'],
      marketing_opt_in: false, session_count: 0, is_admin: false, status: 'suspended', created_at: iso(now, 12 * DAY_MS),
      workspace_ids: ['ws-jonas'], current_workspace_id: 'ws-jonas',
    },
    {
      id: 'u-noor', username: NEW_USERNAME, display_name: 'Noor Haddad', email: 'noor@example.com',
      email_verified: true, pending_email: '', has_password: true, password, oauth_providers: [],
      marketing_opt_in: false, session_count: 1, is_admin: false, status: 'active', created_at: iso(now, 2 * HOUR_MS),
      workspace_ids: ['ws-noor'], current_workspace_id: 'ws-noor',
    },
    ...consoleCustomers(now, password),
  ];
}

/** The operator console's further customers: a second operator, one without a workspace, long and markup names, and a crowd. */
const CONSOLE_CUSTOMERS = [
  {
    id: 'u-ines', username: 'ines', display_name: 'Ines Duarte', email: 'ines@corvantis.example', is_admin: true, marketing_opt_in: false,
    email_verified: true, session_count: 3, status: 'active', agoMs: 210 * DAY_MS, workspace: { id: 'ws-ines', name: 'Support Sandbox', devices: 1 },
  },
  {
    id: 'u-lena', username: 'lena', display_name: 'Lena Vogt', email: 'lena@example.de', is_admin: false, marketing_opt_in: true,
    email_verified: false, session_count: 0, status: 'active', agoMs: 6 * DAY_MS, workspace: null,
  },
  {
    id: 'u-bartholomew', username: 'bartholomew-vandenberghe-montgomery-the-third', display_name: 'Bartholomew Alexander Vandenberghe-Montgomery III',
    email: 'bartholomew.alexander.vandenberghe-montgomery@holiday-residences-network.example', is_admin: false, marketing_opt_in: true,
    email_verified: true, session_count: 1, status: 'active', agoMs: 3 * DAY_MS,
    workspace: { id: 'ws-bartholomew', name: 'Vandenberghe-Montgomery Family Office and Extended Holiday Residence Network', devices: 4 },
  },
  {
    id: 'u-markup', username: '<img src=x onerror="window.__custInjected=1">', display_name: '<script>window.__custInjected=2</script>',
    email: 'mallory@example.test', is_admin: false, marketing_opt_in: false, email_verified: false, session_count: 2, status: 'suspended',
    agoMs: 20 * HOUR_MS, workspace: { id: 'ws-markup', name: '<b onmouseover="window.__custInjected=3">Mallory Lab</b>', devices: 0 },
  },
];

const CROWD_FIRST = ['Aiko', 'Bruno', 'Chiara', 'Dmitri', 'Esme', 'Farid', 'Greta', 'Hugo', 'Ingrid', 'Jae', 'Kofi', 'Lucia', 'Mateo', 'Nadia', 'Oskar', 'Pia', 'Quentin', 'Rosa', 'Sami', 'Tove', 'Umar', 'Vera', 'Wim', 'Yara'];
const CROWD_LAST = ['Tanaka', 'Costa', 'Ricci', 'Volkov', 'Hart', 'Nasser', 'Lund', 'Moreau', 'Berg', 'Park', 'Mensah', 'Romero', 'Silva', 'Haddad', 'Nilsson', 'Keller', 'Dubois', 'Alves', 'Koski', 'Holm', 'Qureshi', 'Novak', 'Jansen', 'Sato'];
const CROWD_WORKSPACES = ['Household', 'Studio', 'Lab', 'Cabin', 'Office', 'Workshop'];

/** A list long enough to scroll: customers with their own workspace and a few devices each. */
function crowd() {
  return CROWD_FIRST.map((first, i) => {
    const last = CROWD_LAST[i];
    const handle = `${first}.${last}`.toLowerCase();
    return {
      id: `u-${handle.replace('.', '-')}`, username: handle, display_name: `${first} ${last}`, email: `${handle}@example.net`, is_admin: false,
      marketing_opt_in: i % 3 === 0, email_verified: i % 5 !== 4, session_count: i % 4, status: i % 9 === 8 ? 'suspended' : 'active',
      agoMs: (30 + i * 13) * DAY_MS, workspace: { id: `ws-${handle.replace('.', '-')}`, name: `${last} ${CROWD_WORKSPACES[i % CROWD_WORKSPACES.length]}`, devices: i % 6 },
    };
  });
}

function consoleCustomers(now, password) {
  return [...CONSOLE_CUSTOMERS, ...crowd()].map(({ agoMs, workspace, ...c }) => ({
    ...c, pending_email: '', has_password: true, password, oauth_providers: [], created_at: iso(now, agoMs),
    workspace_ids: workspace ? [workspace.id] : [], current_workspace_id: workspace ? workspace.id : null,
  }));
}

/** Workspaces of the console's further customers, each owned by its customer. */
function consoleWorkspaces() {
  return [...CONSOLE_CUSTOMERS, ...crowd()]
    .filter((c) => c.workspace)
    .map((c) => ({ id: c.workspace.id, name: c.workspace.name, members: [{ user_id: c.id, role: 'owner' }] }));
}

/** Their workspaces' data: only as many online devices as the console counts. */
function consoleData(now) {
  const out = {};
  for (const c of [...CONSOLE_CUSTOMERS, ...crowd()]) {
    if (!c.workspace) continue;
    const devices = Array.from({ length: c.workspace.devices }, (_, n) =>
      agentless(now, { id: `${c.workspace.id}-dev-${n + 1}`, name: `Device ${n + 1}`, site_id: 'home', addr: `10.9.${n}.1` }));
    out[c.workspace.id] = { ...emptyData(), sites: [{ id: 'home', name: 'Home', created_at: iso(now, c.agoMs) }], devices };
  }
  return out;
}

function workspaces() {
  return [
    { id: 'ws-harbor', name: 'Harbor Home', members: [{ user_id: 'u-operator', role: 'owner' }, { user_id: 'u-maya', role: 'member' }] },
    { id: 'ws-flat', name: "Maya's Flat", members: [{ user_id: 'u-maya', role: 'owner' }] },
    { id: 'ws-jonas', name: 'Berg Workshop', members: [{ user_id: 'u-jonas', role: 'owner' }] },
    { id: 'ws-noor', name: "Noor's Place", members: [{ user_id: 'u-noor', role: 'owner' }] },
    ...consoleWorkspaces(),
  ];
}

function agent(now, fields) {
  return {
    mode: 'agent', status: 'online', mac: '', vendor: '', os: 'linux', role: '', services: [], open_ports: [],
    device_type: 'raspberry-pi', is_favorite: false, is_site_relay: false, is_demo: false, token_revoked_at: '',
    cpu: 12, ram: 38, disk: 41, temp: '47.5', uptime: '6d 4h', last_seen: iso(now, 8000), latency_ms: null,
    admin_url: '', kiosk_url: '', ai_summary: '', agent_version: '1.2.8', last_peek_at: '', last_peek_b64: '',
    watchdog_rules: { admin_label: '', fleet_monitored: true, alert_on_offline: true, screen_peek_enabled: true, screen_peek_mode: 'auto', watch_process: '' },
    ...fields,
  };
}

function agentless(now, fields) {
  return {
    mode: 'agentless', status: 'online', mac: '', vendor: '', os: '', role: '', services: [], open_ports: [],
    device_type: 'network-device', is_favorite: false, is_site_relay: false, is_demo: false, token_revoked_at: '',
    cpu: null, ram: null, disk: null, temp: '', uptime: '', last_seen: iso(now, 30000), last_checked_at: iso(now, 30000),
    latency_ms: 2.4, admin_url: '', kiosk_url: '', ai_summary: '', agent_version: '', last_peek_at: '', last_peek_b64: '',
    watchdog_rules: { admin_label: '', fleet_monitored: true, alert_on_offline: true },
    ...fields,
  };
}

/** Kinds of older activity the sample workspace has seen, cycled through in order. */
const HISTORY_KINDS = [
  { action: 'service_heal', detail: 'Restarted a stalled service', result: 'ok', severity: 'info' },
  { action: 'ping', detail: 'Reply in 3.1 ms', result: 'ok', severity: 'info' },
  { action: 'exec', detail: 'Ran uptime', result: 'ok', severity: 'info' },
  { action: 'scan', detail: 'Discovered 7 devices', result: 'ok', severity: 'info' },
  { action: 'high_memory_alert', detail: 'Memory above 90% for 5 minutes', result: 'open', severity: 'warn' },
  { action: 'reload', detail: 'Reloaded the kiosk display', result: 'ok', severity: 'info' },
  { action: 'peek', detail: 'Captured the screen', result: 'ok', severity: 'info' },
  { action: 'offline', detail: 'No heartbeat for 10 minutes', result: 'alerted', severity: 'error' },
  { action: 'simulate_freeze', detail: 'Watchdog recovered the display', result: 'ok', severity: 'info' },
  { action: 'fingerprint', detail: 'Probed 13 ports', result: 'ok', severity: 'info' },
  { action: 'agent_enroll', detail: 'Enrolled with a one-time token', result: 'ok', severity: 'info' },
  { action: 'recover_session', detail: 'Session restored after a network change', result: 'ok', severity: 'info' },
  { action: 'reboot', detail: 'Graceful reboot requested', result: 'failed', severity: 'warn' },
  { action: 'wol', detail: 'Sent Wake-on-LAN packet', result: 'ok', severity: 'info' },
];

/** A long activity history: one entry every eight hours back to about 80 days. */
function auditHistory(now, devices) {
  const named = devices.filter((d) => !d.is_desktop_relay);
  const out = [];
  for (let i = 0; i < 240; i += 1) {
    const kind = HISTORY_KINDS[i % HISTORY_KINDS.length];
    const device = kind.action === 'scan' ? null : named[i % named.length];
    out.push({
      id: `h-${i}`, ts: iso(now, 3.5 * DAY_MS + i * 8 * HOUR_MS), device_id: device ? device.id : '',
      device_name: device ? device.name : '', ...kind,
    });
  }
  return out;
}

function harborData(now) {
  const sites = [
    { id: 'site-home', name: 'Home', created_at: iso(now, 300 * DAY_MS) },
    { id: 'site-cabin', name: 'Lake Cabin', created_at: iso(now, 120 * DAY_MS) },
    { id: 'site-loft', name: 'Studio Loft', created_at: iso(now, 60 * DAY_MS) },
    { id: 'site-workshop', name: 'Workshop & Garage', created_at: iso(now, 30 * DAY_MS) },
  ];
  const devices = [
    agent(now, {
      id: 'dev-pi-kitchen', name: 'Kitchen Pi', site_id: 'site-home', addr: '192.168.50.21', mac: 'dc:a6:32:11:22:33',
      vendor: 'Raspberry Pi Trading', is_site_relay: true, is_favorite: true, services: ['ssh'], open_ports: [22],
      ai_summary: 'Healthy; runs the kitchen display.', kiosk_url: 'http://192.168.50.21:8123',
      telemetry_detail: { tailscale_ip: '100.64.0.7', watchable_services: ['chromium-kiosk', 'homebridge', 'nginx', 'corvantis-agent'] },
    }),
    agent(now, {
      id: 'dev-nas', name: 'Basement NAS', site_id: 'site-home', addr: '192.168.50.10', mac: '00:11:32:aa:bb:cc',
      vendor: 'Synology', device_type: 'nas', cpu: 64, ram: 81, disk: 92, temp: '58', uptime: '41d 2h',
      services: ['smb', 'http'], open_ports: [22, 445, 5000], admin_url: 'http://192.168.50.10:5000', status: 'warning',
      watchdog_rules: { admin_label: 'DSM', fleet_monitored: true, alert_on_offline: true, screen_peek_enabled: false, screen_peek_mode: 'auto', watch_process: 'smbd,nginx' },
    }),
    agent(now, {
      id: 'dev-cabin-relay', name: 'Cabin Relay', site_id: 'site-cabin', addr: '10.0.7.2', mac: 'b8:27:eb:44:55:66',
      vendor: 'Raspberry Pi Foundation', is_site_relay: true, status: 'offline', cpu: null, ram: null, disk: null, temp: '',
      uptime: '', last_seen: iso(now, 5 * HOUR_MS), agent_version: '1.1.0',
    }),
    agentless(now, {
      id: 'dev-router', name: 'Gateway', site_id: 'site-home', addr: '192.168.50.1', mac: '74:ac:b9:01:02:03',
      vendor: 'Ubiquiti', device_type: 'router', services: ['http', 'https'], open_ports: [53, 80, 443],
      admin_url: 'https://192.168.50.1', latency_ms: 0.8,
      watchdog_rules: { admin_label: '', fleet_monitored: true, alert_on_offline: true, monitor_enabled: true, ping_interval_sec: 60 },
    }),
    agentless(now, {
      id: 'dev-printer', name: 'Office Printer', site_id: 'site-home', addr: '192.168.50.40', mac: '3c:2a:f4:10:20:30',
      vendor: 'Brother', device_type: 'printer', services: ['printer'], open_ports: [631, 9100], status: 'offline',
      latency_ms: null, last_seen: iso(now, 2 * DAY_MS),
      watchdog_rules: { admin_label: '', fleet_monitored: true, alert_on_offline: false, monitor_enabled: false, ping_interval_sec: 900 },
    }),
    agentless(now, {
      id: 'dev-cabin-cam', name: 'Porch Camera', site_id: 'site-cabin', addr: '10.0.7.31', mac: '9c:8e:cd:0a:0b:0c',
      vendor: 'Reolink', device_type: 'camera', open_ports: [80, 554], latency_ms: 11.2,
      watchdog_rules: { admin_label: '', fleet_monitored: true, alert_on_offline: true, monitor_enabled: true, ping_interval_sec: 1800 },
    }),
    // A site with two relays, one of them down: its redundancy is reduced.
    agent(now, {
      id: 'dev-loft-relay-a', name: 'Loft Relay A', site_id: 'site-loft', addr: '10.20.0.2', mac: 'e4:5f:01:aa:00:01',
      vendor: 'Raspberry Pi Trading', is_site_relay: true, agent_version: '1.0.0', cpu: 9, ram: 27, disk: 33, uptime: '12d 7h',
    }),
    agent(now, {
      id: 'dev-loft-relay-b', name: 'Loft Relay B', site_id: 'site-loft', addr: '10.20.0.3', mac: 'e4:5f:01:aa:00:02',
      vendor: 'Raspberry Pi Trading', is_site_relay: true, status: 'offline', cpu: null, ram: null, disk: null, temp: '',
      uptime: '', last_seen: iso(now, 40 * MINUTE_MS),
    }),
    agent(now, {
      id: 'dev-loft-mac', name: 'Edit Suite Mac mini', site_id: 'site-loft', addr: '10.20.0.14', mac: '14:98:77:5a:6b:7c',
      vendor: 'Apple', os: 'macOS 14.6 (arm64)', device_type: 'desktop', cpu: 78, ram: 91, disk: 55, temp: '63.2', uptime: '3d 1h',
      status: 'attention', ai_summary: 'Render queue keeps memory near its limit.',
      // Many detected services, one of them with a name too long for a chip.
      telemetry_detail: {
        watchable_services: ['com.apple.WindowServer', 'render-queue-worker', 'postgres', 'redis-server', 'caddy', 'syncthing', 'tailscaled',
          'docker', 'node', 'ffmpeg-transcode-daemon-with-an-unreasonably-long-launchd-label'],
      },
      watchdog_rules: { admin_label: '', fleet_monitored: true, alert_on_offline: false, screen_peek_enabled: true, screen_peek_mode: 'auto', watch_process: 'render-queue-worker,postgres,legacy-sync', ram_threshold_pct: 85, auto_reboot_on_oom: true },
    }),
    agentless(now, {
      id: 'dev-media-long', name: 'Living Room Media Center with an Unreasonably Long Hostname Nobody Shortened',
      site_id: 'site-home', addr: '192.168.50.55', mac: 'f0:18:98:aa:00:11', vendor: 'LG Electronics', device_type: 'apple-tv',
      services: ['AirPlay', 'Google Cast', 'DLNA', 'HTTP'], open_ports: [7000, 8008, 8009], is_favorite: true, latency_ms: 4.7,
    }),
    agentless(now, {
      id: 'dev-garage-sensor', name: 'Garage <Sensor> & "Door"', site_id: 'site-workshop', addr: '192.168.60.12',
      mac: '', vendor: 'Shelly', device_type: 'thermostat', latency_ms: 6.1, admin_url: 'http://192.168.60.12/',
      watchdog_rules: { admin_label: 'Shelly UI', fleet_monitored: true, alert_on_offline: true },
    }),
    // Desktop companions serving as relays but not watched as fleet devices.
    agent(now, {
      id: 'dev-desktop-olive', name: "Olive's MacBook Pro", site_id: 'site-home', addr: '192.168.50.30', mac: '3c:22:fb:01:02:03',
      vendor: 'Apple', os: 'macos aarch64', device_type: 'laptop', role: 'zaredez ovivedade rizuv', is_desktop_relay: true,
      is_site_relay: true, cpu: null, ram: null, disk: null, temp: '', uptime: '2h 14m', agent_version: '0.1.15',
      watchdog_rules: { admin_label: '', fleet_monitored: false, alert_on_offline: false },
    }),
    agent(now, {
      id: 'dev-desktop-front', name: 'Front Desk PC', site_id: 'site-workshop', addr: '192.168.60.5', mac: '',
      vendor: 'Dell', os: 'windows x86_64', device_type: 'desktop', role: 'zaredez ovivedade rizuv', is_desktop_relay: true,
      is_site_relay: true, status: 'offline', cpu: null, ram: null, disk: null, temp: '', uptime: '', agent_version: '0.1.15',
      last_seen: iso(now, 3 * DAY_MS), watchdog_rules: { admin_label: '', fleet_monitored: false, alert_on_offline: false },
    }),
  ];
  for (const id of ['dev-router', 'dev-nas']) devices.find((d) => d.id === id).is_favorite = true;
  // Snapshots: a display capture stored as bare base64, and a telemetry card as a data URL.
  const mac = devices.find((d) => d.id === 'dev-loft-mac');
  Object.assign(mac, { last_peek_b64: displayCapture(mac), last_peek_at: iso(now, 4 * MINUTE_MS) });
  const loftRelay = devices.find((d) => d.id === 'dev-loft-relay-a');
  Object.assign(loftRelay, { last_peek_b64: telemetryCard(loftRelay, iso(now, 90 * 1000)), last_peek_at: iso(now, 90 * 1000) });
  const discovered = [
    { addr: '192.168.50.1', mac: '74:ac:b9:01:02:03', name: 'Gateway', hostname: 'unifi', model: 'UDM', vendor: 'Ubiquiti', device_type: 'router', category: 'router', services: ['http', 'https'], open_ports: [53, 80, 443], transport: 'lan', transports: ['lan'], network_label: 'Home LAN', admin_url: 'https://192.168.50.1', name_source: 'ssdp', connected: null, site_id: 'site-home', relay_name: 'Kitchen Pi', source: 'relay' },
    { addr: '192.168.50.55', mac: 'f0:18:98:aa:00:11', name: 'Living Room TV', hostname: 'lgwebostv', model: 'OLED55', vendor: 'LG Electronics', device_type: 'apple-tv', category: 'media', services: ['_airplay._tcp'], open_ports: [7000, 8008], transport: 'lan', transports: ['lan', 'mdns'], network_label: 'Home LAN', admin_url: '', name_source: 'mdns', connected: null, site_id: 'site-home', relay_name: 'Kitchen Pi', source: 'relay' },
    { addr: '192.168.50.60', mac: '5c:aa:fd:12:34:56', name: 'Sonos One', hostname: 'sonos-kitchen', model: 'One', vendor: 'Sonos', device_type: 'speaker', category: 'smart-home', services: [], open_ports: [1400], transport: 'lan', transports: ['lan'], network_label: 'Home LAN', admin_url: '', name_source: 'upnp', connected: null, site_id: 'site-home', relay_name: 'Kitchen Pi', source: 'relay' },
    { addr: '192.168.50.77', mac: '', name: '', hostname: 'android-4f2a', model: '', vendor: '', device_type: '', category: 'phone', services: [], open_ports: [], transport: 'lan', transports: ['lan'], network_label: 'Home LAN', admin_url: '', name_source: '', connected: null, site_id: 'site-home', relay_name: 'Kitchen Pi', source: 'relay' },
    { addr: '192.168.50.30', mac: '3c:22:fb:01:02:03', name: "Olive's MacBook Pro", hostname: 'olives-mbp', model: 'MacBookPro18,3', vendor: 'Apple', device_type: 'laptop', category: 'computer', services: ['_ssh._tcp'], open_ports: [22, 5000, 7000], transport: 'wifi', transports: ['wifi'], network_label: 'Home LAN', admin_url: '', name_source: 'mdns', connected: null, site_id: 'site-home', relay_name: 'Kitchen Pi', source: 'relay' },
    { addr: '192.168.50.12', mac: 'b8:27:eb:9a:8b:7c', name: 'octopi', hostname: 'octopi', model: 'Raspberry Pi 3 Model B', vendor: 'Raspberry Pi Foundation', device_type: 'raspberry-pi', category: 'raspberry-pi', services: ['ssh', 'http'], open_ports: [22, 80], transport: 'lan', transports: ['lan'], network_label: 'Home LAN', admin_url: 'http://192.168.50.12', name_source: 'netbios', connected: null, site_id: 'site-home', relay_name: 'Kitchen Pi', source: 'relay' },
    { addr: '192.168.50.41', mac: '00:80:77:de:ad:01', name: 'Brother HL-L2350DW Series Laser Printer in the Upstairs Hallway Closet', hostname: 'brn008077', model: 'HL-L2350DW', vendor: 'Brother', device_type: 'printer', category: 'printer', services: ['printer'], open_ports: [80, 631, 9100], transport: 'lan', transports: ['lan'], network_label: 'Home LAN', admin_url: 'http://192.168.50.41', name_source: 'ssdp', connected: null, site_id: 'site-home', relay_name: 'Kitchen Pi', source: 'relay' },
    { addr: '192.168.50.90', mac: 'da:a1:19:00:00:90', name: '192.168.50.90', hostname: '', model: '', vendor: 'Private / Randomized MAC', device_type: 'network-device', category: 'other', services: [], open_ports: [], transport: 'wifi', transports: ['wifi'], network_label: 'Home LAN', admin_url: '', name_source: '', connected: null, site_id: 'site-home', relay_name: 'Kitchen Pi', source: 'relay' },
    { addr: '100.101.7.3', mac: '', name: 'build-box', hostname: 'build-box', model: '', vendor: '', device_type: 'linux-host', category: 'linux-host', services: [], open_ports: [22], transport: 'tailscale', transports: ['tailscale'], network_label: 'Tailscale', admin_url: '', name_source: 'tailscale', connected: true, site_id: 'site-home', relay_name: 'Kitchen Pi', source: 'relay' },
    { addr: 'usb://1a86:7523', mac: '', name: 'USB Serial (CH340)', hostname: '', model: 'CH340', vendor: 'QinHeng Electronics', device_type: 'serial-device', category: 'usb', services: [], open_ports: [], transport: 'usb', transports: ['usb'], network_label: 'USB', admin_url: '', name_source: 'usb', connected: true, site_id: 'site-home', relay_name: 'Kitchen Pi', source: 'relay' },
    { addr: '10.20.0.40', mac: '00:11:32:0f:0e:0d', name: 'Loft Archive NAS', hostname: 'loft-ds', model: 'DS920+', vendor: 'Synology', device_type: 'nas', category: 'nas', services: ['smb', 'http'], open_ports: [22, 445, 5000, 5001], transport: 'lan', transports: ['lan'], network_label: 'Loft Wired', admin_url: 'http://10.20.0.40:5000', name_source: 'upnp', connected: null, site_id: 'site-loft', relay_name: 'Loft Relay A', source: 'relay' },
    { addr: '10.20.0.1', mac: 'f4:92:bf:00:00:01', name: 'Loft Router', hostname: 'loft-gw', model: 'ER-X', vendor: 'Ubiquiti', device_type: 'router', category: 'router', services: ['http'], open_ports: [53, 80], transport: 'lan', transports: ['lan'], network_label: 'Loft Wired', admin_url: '', name_source: 'ssdp', connected: null, site_id: 'site-loft', relay_name: 'Loft Relay A', source: 'relay' },
    { addr: '10.0.7.31', mac: '9c:8e:cd:0a:0b:0c', name: 'Porch Camera', hostname: '', model: 'RLC-510A', vendor: 'Reolink', device_type: 'camera', category: 'smart-home', services: [], open_ports: [80, 554], transport: 'lan', transports: ['lan'], network_label: 'Cabin LAN', admin_url: '', name_source: 'upnp', connected: null, site_id: 'site-cabin', relay_name: 'Cabin Relay', source: 'relay' },
  ];
  const relays = [
    { id: 'dev-pi-kitchen', name: 'Kitchen Pi', site_id: 'site-home', addr: '192.168.50.21', last_seen: iso(now, 8000), status: 'online', agent_version: '1.2.8' },
    { id: 'dev-loft-relay-a', name: 'Loft Relay A', site_id: 'site-loft', addr: '10.20.0.2', last_seen: iso(now, 8000), status: 'online', agent_version: '1.0.0' },
    { id: 'dev-desktop-olive', name: "Olive's MacBook Pro", site_id: 'site-home', addr: '192.168.50.30', last_seen: iso(now, 8000), status: 'online', agent_version: '0.1.15', is_desktop_relay: true },
  ];
  const audit = [
    { id: 'a-5', ts: iso(now, 4 * MINUTE_MS), device_id: 'dev-nas', device_name: 'Basement NAS', action: 'disk_warning', detail: 'Volume 1 is 92% full', result: 'open', severity: 'warn' },
    { id: 'a-4', ts: iso(now, 50 * MINUTE_MS), device_id: 'dev-pi-kitchen', device_name: 'Kitchen Pi', action: 'service_heal', detail: 'Restarted kiosk browser', result: 'ok', severity: 'info' },
    { id: 'a-3', ts: iso(now, 5 * HOUR_MS), device_id: 'dev-cabin-relay', device_name: 'Cabin Relay', action: 'offline', detail: 'No heartbeat for 10 minutes', result: 'alerted', severity: 'error' },
    { id: 'a-2', ts: iso(now, 26 * HOUR_MS), device_id: '', device_name: '', action: 'scan', detail: 'Discovered 4 devices on Home LAN', result: 'ok', severity: 'info' },
    { id: 'a-1', ts: iso(now, 3 * DAY_MS), device_id: 'dev-printer', device_name: 'Office Printer', action: 'wol', detail: 'Sent Wake-on-LAN packet', result: 'ok', severity: 'info' },
    ...auditHistory(now, devices),
  ];
  const settings = {
    theme: 'system', variant: 'calm', temp_unit: 'C', auto_scan_interval_min: '15', demo_mode: 'false',
    desktop_notifications: 'true', email_alerts_enabled: 'false', alert_email: '', alert_webhook_url: '',
    gemini_api_key: '', welcome_dismissed: 'true', desktop_cta_dismissed: 'false',
  };
  return { sites, devices, discovered, relays, audit, settings, invites: [] };
}

function flatData(now) {
  return {
    sites: [{ id: 'site-flat', name: 'Flat', created_at: iso(now, 80 * DAY_MS) }],
    devices: [
      agentless(now, { id: 'dev-flat-router', name: 'Flat Router', site_id: 'site-flat', addr: '192.168.1.1', mac: '44:d9:e7:00:00:01', vendor: 'TP-Link', device_type: 'router', open_ports: [80] }),
    ],
    discovered: [],
    relays: [],
    audit: [],
    settings: { theme: 'dark', variant: 'studio', temp_unit: 'F', auto_scan_interval_min: '5', demo_mode: 'false', desktop_notifications: 'false', welcome_dismissed: 'false' },
    invites: [],
  };
}

function newcomerData(now) {
  return {
    sites: [{ id: 'home', name: 'Home', created_at: iso(now, 2 * HOUR_MS) }],
    devices: [
      agent(now, {
        id: 'dev-noor-laptop', name: "Noor's Laptop", site_id: 'home', addr: '192.168.1.20', vendor: 'Lenovo', os: 'windows x86_64',
        device_type: 'laptop', role: 'zaredez ovivedade rizuv', is_desktop_relay: true, is_site_relay: true, cpu: null, ram: null,
        disk: null, temp: '', uptime: '1h 5m', agent_version: '0.1.15',
        watchdog_rules: { admin_label: '', fleet_monitored: false, alert_on_offline: false },
      }),
    ],
    discovered: [],
    relays: [{ id: 'dev-noor-laptop', name: "Noor's Laptop", site_id: 'home', addr: '192.168.1.20', last_seen: iso(now, 8000), status: 'online', is_desktop_relay: true }],
    audit: [],
    settings: { theme: 'system', variant: 'calm', temp_unit: 'C', demo_mode: 'false', welcome_dismissed: 'false' },
    invites: [],
  };
}

function emptyData() {
  return { sites: [], devices: [], discovered: [], relays: [], audit: [], settings: { demo_mode: 'false' }, invites: [] };
}

/** Sample fleet that the workspace setting `demo_mode` "true" adds to the device list. */
export function sampleFleet(now) {
  return [
    agent(now, { id: 'demo-pi', name: 'Sample Pi', site_id: 'site-home', addr: '192.168.88.20', is_demo: true, cpu: 22, ram: 44, disk: 30 }),
    agent(now, {
      id: 'demo-cafe-menu', name: 'Café Menu Board', site_id: 'site-home', addr: '192.168.88.31', device_type: 'apple-tv', is_demo: true,
      kiosk_url: 'http://192.168.88.31:8080/menu', cpu: 18, ram: 52, disk: 36, temp: '51', uptime: '9d 3h',
    }),
    agent(now, {
      id: 'demo-warehouse-print', name: 'Warehouse Label Printer', site_id: 'site-home', addr: '192.168.88.40', device_type: 'printer',
      is_demo: true, cpu: 31, ram: 86, disk: 74, temp: '66', uptime: '14d 6h', status: 'healed',
    }),
    agentless(now, { id: 'demo-dental-tv', name: 'Lobby Welcome TV', site_id: 'site-home', addr: '192.168.88.30', device_type: 'apple-tv', is_demo: true, mac: '02:00:00:88:00:30', services: ['AirPlay'], open_ports: [7000] }),
  ];
}

/** Addresses outside the service's own domain that may receive test e-mails unless ADMIN_TEST_EMAIL_ALLOWLIST names others. */
export const DEFAULT_TEST_EMAIL_ALLOWLIST = Object.freeze(['qa-inbox@example.net']);

/**
 * A transactional e-mail as the service sends it: light by default, with the
 * dark rules of mail programs that honour the reader's colour scheme.
 */
function emailDocument({ title, heading, body, cta = '', extra = '' }) {
  return `<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8" />
<meta name="viewport" content="width=device-width, initial-scale=1" />
<meta name="color-scheme" content="light dark" />
<meta name="supported-color-schemes" content="light dark" />
<title>${title}</title>
<style>
  body { margin: 0; padding: 32px 16px; background: #FAF9F7; color: #0F172A; font: 15px/1.6 -apple-system, "Segoe UI", sans-serif; }
  .mail { max-width: 560px; margin: 0 auto; background: #FFFFFF; border: 1px solid #E7E5E0; border-radius: 14px; padding: 28px 30px; }
  .brand { font-weight: 700; letter-spacing: -0.01em; color: #047857; margin-bottom: 18px; }
  h1 { font-size: 21px; margin: 0 0 12px; }
  .cta { display: inline-block; margin-top: 14px; padding: 10px 18px; border-radius: 9px; background: #0F172A; color: #FFFFFF; text-decoration: none; font-weight: 600; }
  .foot { margin-top: 24px; font-size: 12px; color: #64748B; }
  @media (prefers-color-scheme: dark) {
    body { background: #0B0E14; color: #E2E8F0; }
    .mail { background: #121620; border-color: #1F2633; }
    .brand { color: #34D399; }
    .cta { background: #F1F5F9; color: #0B0E14; }
    @supports (color: color-mix(in srgb, red, blue)) { .foot { color: color-mix(in srgb, #E2E8F0 60%, #0B0E14); } }
  }
</style>
</head>
<body>
<div class="mail">
<div class="brand">corvantis</div>
<h1>${heading}</h1>
${body}
${cta ? `<a class="cta" href="https://corvantis.example${cta}">Open corvantis</a>` : ''}
${extra}
<p class="foot">You receive this e-mail because of your corvantis account. corvantis, 1 Harbour Lane.</p>
</div>
</body>
</html>`;
}

function emailTemplates() {
  const t = (fields) => ({ expiry: '', trigger_routes: [], ...fields });
  return [
    t({
      id: 'welcome', name: 'Welcome', subject: 'Welcome to corvantis, {username}', category: 'Onboarding',
      description: 'Greets a new customer right after sign-up and points to the first device set-up.',
      trigger_summary: 'Sent once, after the account is created', trigger_routes: ['POST /api/auth/signup'],
      html: emailDocument({ title: 'Welcome', heading: 'Welcome aboard, {username}', body: '<p>Your workspace is ready. Add a first device from the dashboard and it shows up within a minute.</p>', cta: '/dashboard' }),
      text: 'Welcome aboard, {username}\n\nYour workspace is ready. Add a first device from the dashboard and it shows up within a minute.\n\nhttps://corvantis.example/dashboard',
    }),
    t({
      id: 'verify-email', name: 'Verify e-mail address', subject: 'Confirm your corvantis e-mail', category: 'Onboarding',
      description: 'Asks the customer to confirm the address given at sign-up or after an e-mail change.', expiry: '24 hours',
      trigger_summary: 'Sign-up, profile e-mail change and "Resend verification"', trigger_routes: ['POST /api/auth/signup', 'PATCH /api/account/profile', 'POST /api/auth/verify/resend'],
      html: emailDocument({ title: 'Verify', heading: 'Confirm your e-mail address', body: '<p>Confirm this address to keep receiving alerts and reset links.</p>', cta: '/verify?token={token}' }),
      text: 'Confirm your e-mail address\n\nhttps://corvantis.example/verify?token={token}\n\nThe link is valid for 24 hours.',
    }),
    t({
      id: 'password-reset', name: 'Password reset', subject: 'Reset your corvantis password', category: 'Security',
      description: 'A one-time link to choose a new password.', expiry: '30 minutes',
      trigger_summary: 'Reset requested by the customer or an operator', trigger_routes: ['POST /api/auth/forgot', 'POST /api/admin/customers/{id}/send-reset'],
      html: emailDocument({ title: 'Reset', heading: 'Choose a new password', body: '<p>Someone asked to reset the password of your account. If it was not you, ignore this e-mail.</p>', cta: '/login?reset={token}' }),
      text: 'Choose a new password\n\nhttps://corvantis.example/login?reset={token}\n\nIf it was not you, ignore this e-mail.',
    }),
    t({
      id: 'new-sign-in', name: 'New sign-in from an unrecognised browser with a deliberately long template name', subject: 'New sign-in to your corvantis account from Firefox on a Linux desktop near Rotterdam, Netherlands', category: 'Security',
      description: 'Tells the customer about a sign-in from a browser the account has not used before.',
      trigger_summary: 'Successful sign-in from a new browser', trigger_routes: ['POST /api/auth/login', 'GET /api/auth/oauth/{provider}/callback'],
      html: emailDocument({
        title: 'New sign-in', heading: 'New sign-in to your account', body: '<p>If this was you, nothing to do. Otherwise reset your password now.</p>',
        extra: '<script>parent.__emailScriptRan = 1;</script><img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" alt="" onload="parent.__emailHandlerRan = 1"><form method="post" action="/api/admin/emails/new-sign-in/test"><input name="to" value="x@example.org"><button type="submit" id="mail-form-submit">Not me</button></form>',
      }),
      text: 'New sign-in to your account\n\nIf this was you, nothing to do. Otherwise reset your password now.',
    }),
    t({
      id: 'team-invite', name: 'Workspace invite <em>for</em> teammates', subject: 'You\'re invited to <b>{workspace}</b> & its "fleet"', category: 'Team & Fleet',
      description: 'Invites a person to join a workspace as a member or admin.', expiry: '7 days',
      trigger_summary: 'An owner or admin invites by e-mail', trigger_routes: ['POST /api/team/invites'],
      html: emailDocument({ title: 'Invite', heading: 'You are invited to {workspace}', body: '<p>{inviter} asked you to help look after the devices of {workspace}.</p>', cta: '/login?invite={token}' }),
      text: 'You are invited to {workspace}\n\n{inviter} asked you to help look after the devices of {workspace}.\n\nhttps://corvantis.example/login?invite={token}',
    }),
    t({
      id: 'device-offline', name: 'Device offline alert', subject: '{device} went offline', category: 'Team & Fleet',
      description: 'Sent to the workspace when a watched device stops reporting.',
      trigger_summary: 'A monitored device misses its heartbeats for five minutes',
      html: '<html><body style="font-family:sans-serif"><p><strong>{device}</strong> stopped reporting at {time}.</p></body></html>',
      text: '{device} stopped reporting at {time}.',
    }),
    t({
      id: 'billing-receipt', name: 'Billing receipt', subject: 'Your corvantis receipt', category: 'Billing',
      description: 'A receipt for a paid plan; not part of the catalogue groups.',
      trigger_summary: 'A payment succeeds',
      html: emailDocument({ title: 'Receipt', heading: 'Thanks for your payment', body: '<p>Amount: {amount}</p>' }),
      text: 'Thanks for your payment\n\nAmount: {amount}',
    }),
  ];
}

function deviceCredentials(now) {
  const rows = [
    ['dev-pi-kitchen', 'Kitchen Pi', 'Harbor Home', OPERATOR_USERNAME, false, 8000],
    ['dev-nas', 'Basement NAS', 'Harbor Home', OPERATOR_USERNAME, false, 9000],
    ['dev-cabin-relay', 'Cabin Relay', 'Harbor Home', OPERATOR_USERNAME, false, 5 * HOUR_MS],
    ['dev-flat-mini', 'Flat Mac mini', "Maya's Flat", PLAIN_USERNAME, false, 2 * DAY_MS],
    ['dev-flat-printer-bridge', 'Printer bridge', "Maya's Flat", PLAIN_USERNAME, true, 12 * DAY_MS],
    ['dev-garage-sensor-hub-with-a-very-long-identifier-0042', 'Garage sensor hub behind the workbench with a name that keeps going', 'Harbor Home', OPERATOR_USERNAME, false, 40 * MINUTE_MS],
    ['dev-lab', '<img src=x onerror="window.__tokenInjected=1">Lab box', '<b>Site</b> & lab', '', false, null],
    ['dev-old-laptop', '', 'Jonas Home', 'jonas', true, null],
  ];
  return rows.map(([device_id, device_name, workspace_name, owner_username, revoked, ago], i) => ({
    id: `dt-${i + 1}`, device_id, device_name, workspace_name, owner_username, revoked, last_used_at: ago === null ? '' : iso(now, ago),
  }));
}

function platform(now, testEmailAllowlist) {
  return {
    settings: { signups_enabled: true, default_demo_mode: '', maintenance_banner: '' },
    // Whether e-mail is delivered is `email.configured`, reported as the email_configured integration.
    integrations: { google_oauth: true, github_oauth: true, staging_gate: false },
    email: {
      configured: true, from_email: 'hello@corvantis.example', test_recipient_restricted: true,
      allowlist: testEmailAllowlist, outbox: [],
    },
    emails: emailTemplates(),
    device_tokens: deviceCredentials(now),
    enroll_tokens: [
      { id: 'et-1', prefix: 'cv_enr_7f3a21', label: 'UI Device Setup', workspace_name: 'Harbor Home', revoked: false, expired: false, expires_at: iso(now, -20 * HOUR_MS) },
      { id: 'et-2', prefix: 'cv_enr_01bc9e', label: 'Old token', workspace_name: "Maya's Flat", revoked: false, expired: true, expires_at: iso(now, 3 * DAY_MS) },
      { id: 'et-3', prefix: 'cv_enr_d4e5f6', label: 'Revoked after the move', workspace_name: 'Harbor Home', revoked: true, expired: true, expires_at: iso(now, 9 * DAY_MS) },
      { id: 'et-4', prefix: 'cv_enr_55aa10', label: '', workspace_name: 'Harbor Home', revoked: false, expired: false, expires_at: iso(now, -2 * DAY_MS) },
      { id: 'et-5', prefix: 'cv_enr_9c0ffe', label: '<i>Lab bench</i> "pi" token', workspace_name: '<b>Site</b> & lab', revoked: false, expired: false, expires_at: iso(now, -6 * HOUR_MS) },
      { id: 'et-6', prefix: 'cv_enr_2b7d44', label: 'Cabin relay re-enrolment', workspace_name: 'Harbor Home', revoked: true, expired: false, expires_at: iso(now, -30 * HOUR_MS) },
    ],
    admin_audit: [
      {
        id: 'aa-3', created_at: iso(now, 30 * 60 * 1000), actor_username: OPERATOR_USERNAME, action: 'customer.note', target_id: '<b>u-maya</b>',
        detail: { note: '<img src=x onerror="window.__auditInjected=1">', reason_given: 'Support request about a very long workspace name that keeps going', notified: true, ticket: 'CV-2041', ignored_empty: '', channel: 'mail' },
      },
      { id: 'aa-2', created_at: iso(now, 2 * HOUR_MS), actor_username: OPERATOR_USERNAME, action: 'customer.update', target_id: 'u-jonas', detail: { status: 'suspended' } },
      { id: 'aa-1', created_at: iso(now, 2 * DAY_MS), actor_username: OPERATOR_USERNAME, action: 'platform.settings', target_id: 'platform', detail: { signups_enabled: true } },
    ],
  };
}

/**
 * A fresh copy of the whole sample world.
 * @param {{now?: number, password?: string, testEmailAllowlist?: string[]}} [options]
 */
export function seedData({ now = Date.now(), password = DEFAULT_SAMPLE_PASSWORD, testEmailAllowlist = DEFAULT_TEST_EMAIL_ALLOWLIST } = {}) {
  return {
    users: users(now, password),
    workspaces: workspaces(),
    data: { 'ws-harbor': harborData(now), 'ws-flat': flatData(now), 'ws-jonas': emptyData(), 'ws-noor': newcomerData(now), ...consoleData(now) },
    platform: platform(now, testEmailAllowlist),
    release: {
      version: '0.1.15',
      downloads: { macos_dmg: '/downloads/corvantis_0.1.15_universal.dmg', windows_exe: '/downloads/corvantis_0.1.15_x64-setup.exe', windows_msi: '/downloads/corvantis_0.1.15_x64_en-US.msi' },
      release_notes_url: '/docs#releases',
      notes: 'Faster LAN scans and a calmer tray menu.',
    },
    latest_agent_version: '1.2.8',
  };
}
