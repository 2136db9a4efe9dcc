// The fake desktop bridge: a script added to the page before any of its own
// scripts run, so the client finds `window.__CORVANTIS__` exactly as the
// desktop shell would inject it. It records every invocation, answers from a
// per-test table of replies and can fire native events.
//
// Reply table: command name -> reply, where a reply is
//   { value: <json> }                 resolve with the value
//   { error: "text" }                 reject with the text (as the shell does)
//   { value | error, delay_ms: n }    the same after n ms (page time: follows page.clock)
//   { hang: true }                    never settle
//   [reply, reply, ...]               one per call in turn; the last one repeats
// A command missing from the table rejects with the shell's refusal text.

const RELAY_IDLE = { running: false, connected: false, server_url: '', site_id: '', device_id: '', device_name: '', last_error: '' };
const PREFS = { hide_dock_icon: false, launch_at_login: false, platform: 'windows' };
const NETWORK = { lan_ip: '192.168.50.5', subnet: '192.168.50.0/24', gateway: '', interface_kind: 'wifi', network_name: 'Home LAN', ssid_redacted: false };
const PERMISSIONS = { local_network: 'granted', location: 'not_needed', notifications: 'not_needed', platform: 'windows', ssid: 'Home LAN', ssid_visible: true };

/**
 * What the native side of this system answers when a test names nothing
 * else: the records of the Windows program, member for member.
 */
export const DEFAULT_BRIDGE_REPLIES = {
  get_relay_status: { value: RELAY_IDLE },
  start_site_relay: { value: { ...RELAY_IDLE, running: true, site_id: 'home', device_name: 'DESK-01' } },
  stop_site_relay: { value: RELAY_IDLE },
  get_desktop_prefs: { value: PREFS },
  set_hide_dock_icon: { value: PREFS },
  set_launch_at_login: { value: PREFS },
  update_tray_summary: { value: { ok: true } },
  set_window_theme: { value: { ok: true, mode: 'light' } },
  get_durudadaz_info: {
    value: {
      app: 'corvantis-companion', arch: 'x86_64', hostname: 'DESK-01', os: 'windows', supports_in_app_updater: true, version: '0.1.15',
      gateway: NETWORK.gateway, interface_kind: NETWORK.interface_kind, lan_ip: NETWORK.lan_ip, network_name: NETWORK.network_name,
      ssid_redacted: false, subnet: NETWORK.subnet,
    },
  },
  get_permissions_status: { value: PERMISSIONS },
  request_local_network_permission: { value: { ok: true, permissions: PERMISSIONS, state: 'granted' } },
  request_location_permission: { value: { ok: true, opened_settings: false, permissions: PERMISSIONS, prompt_shown: false, state: 'not_needed' } },
  request_notification_permission: { value: { ok: true, permissions: PERMISSIONS, state: 'not_needed' } },
  send_desktop_notification: { value: { ok: true, method: 'winrt_toast', platform: 'windows' } },
  open_privacy_settings: { value: { ok: true, uri: 'ms-settings:network-status' } },
  open_external_url: { value: { ok: true } },
  check_native_update: { value: { available: false, current_version: '0.1.15' } },
  install_native_update: { value: { ok: false, up_to_date: true } },
  scan_local_lan: { value: [] },
  fingerprint_local_host: {
    value: {
      ok: true, addr: '', name: '', label: '', vendor: '', device_type: '', open_ports: [], services: [], ssh_open: false, admin_url: '',
      suggestion: 'No common TCP admin ports responded, which is normal for media streamers, smart plugs, and firewalled devices.',
    },
  },
  ping_local_host: { value: { ok: true, reachable: true, latency_ms: 1.2, method: 'icmp', output: 'Reply from 192.168.50.1: time=1ms' } },
  wol_local_host: { value: { ok: true } },
  get_durudadaz_diagnostics: {
    value: {
      app: 'corvantis-companion', arch: 'x86_64', executable_path: 'C:\\Program Files\\corvantis\\corvantis.exe', last_scan: null,
      log_file_path: 'C:\\Users\\desk\\.corvantis\\durudadaz.log', logs: [], network: NETWORK, os: 'windows', permissions: PERMISSIONS,
      relay: RELAY_IDLE,
      relay_trace: { connect_attempts: 0, last_error: '', last_stage: 'idle', last_updated_ms: 0, last_ws_url_redacted: '' },
      translocated: false, uptime_sec: 42, version: '0.1.15',
    },
  },
  clear_durudadaz_logs: { value: { ok: true } },
};

/**
 * Runs in the page (serialised by addInitScript): installs the bridge.
 * @param {{replies: Record<string, unknown>, internals: boolean}} config
 */
export function installFakeBridge(config) {
  const replies = { ...config.replies };
  const turns = {};
  const calls = [];
  const listeners = [];
  let nextListenerId = 1;

  const settle = (reply) => new Promise((resolve, reject) => {
    const finish = () => {
      if (reply.hang) return;
      if ('error' in reply) reject(reply.error);
      else resolve(structuredClone(reply.value));
    };
    if (reply.delay_ms > 0) setTimeout(finish, reply.delay_ms);
    else finish();
  });

  const replyFor = (cmd) => {
    const r = replies[cmd];
    if (Array.isArray(r)) {
      const i = Math.min(turns[cmd] || 0, r.length - 1);
      turns[cmd] = (turns[cmd] || 0) + 1;
      return r[i];
    }
    return r;
  };

  const bridge = {
    core: {
      invoke(cmd, args) {
        calls.push({ cmd, args: args === undefined ? undefined : JSON.parse(JSON.stringify(args)), at: Date.now() });
        const reply = replyFor(cmd);
        if (!reply) return Promise.reject(`Command ${cmd} not allowed by ACL`);
        return settle(reply);
      },
    },
    event: {
      listen(name, handler) {
        const id = nextListenerId;
        nextListenerId += 1;
        listeners.push({ id, name, handler });
        const unlisten = () => {
          const i = listeners.findIndex((l) => l.id === id);
          if (i >= 0) listeners.splice(i, 1);
        };
        return Promise.resolve(unlisten);
      },
      unlisten(name, id) {
        for (let i = listeners.length - 1; i >= 0; i -= 1) {
          if (listeners[i].name === name && (id === undefined || listeners[i].id === id)) listeners.splice(i, 1);
        }
      },
    },
  };

  Object.defineProperty(window, '__CORVANTIS__', { value: bridge, configurable: false, writable: false });
  if (config.internals) Object.defineProperty(window, '__CORVANTIS_INTERNALS__', { value: {}, configurable: false, writable: false });

  // The test's side of the bridge; its name cannot clash with the client's.
  Object.defineProperty(window, '__fakeBridgeControl', {
    value: {
      calls,
      setReply(cmd, reply) {
        replies[cmd] = reply;
        delete turns[cmd];
      },
      listening(name) {
        return listeners.filter((l) => l.name === name).length;
      },
      fire(name, payload) {
        const targets = listeners.filter((l) => l.name === name);
        for (const l of targets) l.handler({ event: name, id: l.id, payload: structuredClone(payload) });
        return targets.length;
      },
    },
  });
}
