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

/** What the native side of this system answers when a test names nothing else. */
export const DEFAULT_BRIDGE_REPLIES = {
  get_relay_status: { value: { running: false, connected: false, server_url: '', site_id: '', device_id: '', device_name: '', last_error: '' } },
  start_site_relay: { value: { running: true, connected: false, server_url: '', site_id: '', device_id: '', device_name: '', last_error: '' } },
  stop_site_relay: { value: { running: false, connected: false, server_url: '', site_id: '', device_id: '', device_name: '', last_error: '' } },
  get_desktop_prefs: { value: { hide_dock_icon: false, launch_at_login: false, platform: 'windows' } },
  set_hide_dock_icon: { value: { ok: true } },
  set_launch_at_login: { value: { ok: true } },
  update_tray_summary: { value: { ok: true } },
  set_window_theme: { value: { ok: true, mode: 'light' } },
  get_durudadaz_info: {
    value: {
      version: '0.1.15', os: 'windows', hostname: 'DESK-01', lan_ip: '192.168.50.5', subnet: '192.168.50.0/24', gateway: '192.168.50.1',
      network_name: 'Home LAN', ssid_redacted: 'Ho…AN', supports_in_app_updater: true,
    },
  },
  get_permissions_status: { value: { platform: 'windows', local_network: 'authorized', location: 'authorized', notifications: 'authorized', ssid: 'Home LAN' } },
  request_local_network_permission: { value: { permissions: { platform: 'windows', local_network: 'authorized', location: 'authorized', notifications: 'authorized', ssid: 'Home LAN' } } },
  request_location_permission: { value: { state: 'authorized', prompt_shown: false, opened_settings: false, permissions: { platform: 'windows', local_network: 'authorized', location: 'authorized', notifications: 'authorized', ssid: 'Home LAN' } } },
  request_notification_permission: { value: { state: 'authorized', permissions: { platform: 'windows', local_network: 'authorized', location: 'authorized', notifications: 'authorized', ssid: 'Home LAN' } } },
  send_desktop_notification: { value: { ok: true } },
  open_privacy_settings: { value: { ok: true } },
  open_external_url: { value: { ok: true } },
  check_native_update: { value: { available: false, version: '0.1.15', notes: '' } },
  install_native_update: { value: { up_to_date: true } },
  scan_local_lan: { value: [] },
  fingerprint_local_host: { value: { ok: true, open_ports: [], services: [], admin_url: '', vendor: '' } },
  ping_local_host: { value: { ok: true, reachable: true, latency_ms: 1.2, method: 'icmp', error: '', detail: '' } },
  wol_local_host: { value: { ok: true, error: '' } },
  get_durudadaz_diagnostics: { value: { ok: true } },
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
