// @ts-check
// The client's one mutable state object. Created once when the script is
// evaluated; renderers read it, replies, live messages and native events write
// it. Importable without a browser: missing document or storage give defaults.
import {
  KEYS,
  detectDefaultTempUnit,
  readAutoScanMin,
  readFlag,
  readHiddenDiscovered,
  readMapLayout,
  readStoredNumber,
  storageGet,
} from './storage.js';

/** A record from the server or the native side; shapes vary by sender. */
/** @typedef {Record<string, any>} Rec */

/**
 * What the state reads from its surroundings when it is made.
 * @typedef {object} StateEnv
 * @property {(name: string) => string | null} rootAttr  attribute of the root element
 * @property {(key: string) => string | null} get        local storage reader
 * @property {{language?: string, languages?: readonly string[]} | undefined} nav
 */

/** @returns {StateEnv} */
export function browserEnv() {
  const root = typeof document !== 'undefined' ? document.documentElement : null;
  return {
    rootAttr: (name) => (root ? root.getAttribute(name) : null),
    get: storageGet,
    nav: typeof navigator !== 'undefined' ? navigator : undefined,
  };
}

/** @param {string | null} value @param {readonly string[]} allowed @param {string} fallback */
function oneOf(value, allowed, fallback) {
  return value !== null && allowed.includes(value) ? value : fallback;
}

/**
 * @param {StateEnv} env
 */
export function createState(env) {
  const { rootAttr, get, nav } = env;
  const nothing = /** @type {any} */ (null);
  return {
    // Appearance
    themePref: oneOf(rootAttr('data-theme-pref'), ['light', 'dark', 'system'], 'system'),
    theme: oneOf(rootAttr('data-theme'), ['light', 'dark'], 'light'),
    variant: oneOf(rootAttr('data-variant'), ['calm', 'studio'], 'calm'),
    tempUnit: detectDefaultTempUnit(get, nav),

    // Navigation and list filters
    view: 'overview',
    siteFilter: 'all',
    deviceModeFilter: 'all',
    deviceSearch: '',
    selectedDeviceId: /** @type {string | null} */ (null),
    detailTab: 'health',
    settingsTab: 'general',
    activityFilter: 'all',
    activityQuery: '',
    /** @type {Record<string, boolean>} */
    disclosureStates: {},
    isScrubbingChart: false,

    // Session and account
    /** @type {Rec | null} */
    auth: nothing,
    /** @type {Rec | null} */
    team: nothing,
    teamLoading: false,
    verifyCooldownUntil: readStoredNumber(get, KEYS.verifyCooldownUntil),
    deleteModalStep: 1,
    deleteModalCred: '',
    deleteModalError: '',
    deleteModalBusy: false,

    // Discovery
    discoverFilter: 'all',
    discoverTransportFilter: 'all',
    discoverView: 'table',
    discoverMapLayout: readMapLayout(get),
    discoverQuery: '',
    discoverScanning: false,
    /** @type {Set<string>} */
    discoverSelected: new Set(),
    discoverBulkBusy: false,
    discoverBulkSite: '',
    lastScanAt: readStoredNumber(get, KEYS.lastScanAt),
    autoScanIntervalMin: readAutoScanMin(get),
    /** @type {ReturnType<typeof setInterval> | null} */
    autoScanTimer: nothing,
    /** @type {Rec | null} */
    discoverProbeResult: nothing,
    /** @type {string | null} */
    discoverProbeAddr: nothing,
    /** @type {Rec | null} */
    discoverProbeDevice: nothing,
    discoverProbePendingAddr: '',
    discoverProbePendingName: '',
    hiddenDiscovered: readHiddenDiscovered(get),
    /** @type {string | null} */
    mapSelectedAddr: nothing,
    mapZoom: 1,
    mapPan: { x: 0, y: 0 },
    discoverScanSite: 'all',
    discoverRelayId: '',
    discoverRelayPopoverOpen: false,

    // Server data
    /** @type {Rec | null} */
    status: nothing,
    /** @type {Rec[]} */
    sites: [],
    /** @type {Rec[]} */
    devices: [],
    /** @type {Rec[]} */
    discovered: [],
    /** @type {Rec[]} */
    relays: [],
    /** @type {Rec[]} */
    siteRelays: [],
    /** @type {Rec[]} */
    audit: [],
    /** @type {Rec} */
    settings: {},

    // Per-device working state
    /** @type {Record<string, Rec>} */
    terminals: {},
    /** @type {Record<string, Rec>} */
    metricsByDevice: {},
    metricsRange: '24h',
    telemetryExpanded: false,
    /** @type {Record<string, Rec>} */
    fingerprints: {},
    /** @type {Record<string, Rec>} */
    bundles: {},
    /** @type {Record<string, Rec>} */
    overlays: {},
    overlayKind: 0,
    /** @type {Record<string, Rec>} */
    sshDeliverLog: {},
    /** @type {Rec | null} */
    peekOverlay: nothing,
    /** @type {string | null} */
    peekLightboxDeviceId: nothing,
    /** @type {Record<string, any>} */
    ptySessions: {},
    /** @type {{total: number, done: number, failed: number} | null} */
    bulkUpdatingAgents: nothing,

    // Desktop
    desktopPrefs: { hide_dock_icon: false, launch_at_login: false, platform: '' },
    lastTraySummary: '',
    /** @type {Rec} */
    desktopRelay: { running: false, connected: false, busy: false, site_id: 'home', device_name: '', last_error: '' },
    desktopRelaySite: '',
    /** @type {Rec | null} */
    desktopInfo: nothing,
    desktopInfoState: 'idle',
    desktopInfoError: '',
    /** @type {Rec | null} */
    desktopPerms: nothing,
    desktopPermsBusy: false,
    desktopPermsPrompted: false,
    /** @type {Rec | null} */
    desktopDiag: nothing,
    desktopDiagBusy: false,
    desktopScanRanOnce: false,
    /** @type {ReturnType<typeof setInterval> | null} */
    desktopRelayPollTimer: nothing,
    desktopRelayListenerBound: false,

    // Companion updates
    /** @type {Rec | null} */
    durudadazLatest: nothing,
    durudadazUpdateChecking: false,
    durudadazUpdateInstalling: false,
    /** @type {Rec | null} */
    durudadazUpdateProgress: nothing,
    /** @type {boolean | null} */
    durudadazNativeUpdateAvailable: nothing,
    durudadazUpdateError: '',

    // Add-device wizard
    wizardTab: 'agent',
    wizardSite: 'home',
    /** @type {Rec | null} */
    wizardEnrolledDevice: nothing,
    /** @type {Rec | null} */
    wizardEnrollToken: nothing,
    wizardEnrollLoading: false,
    /** @type {Rec | null} */
    wizardBundle: nothing,
    wizardOverlayKind: 'none',
    /** @type {Map<string, {last_seen: any, status: any}>} */
    wizardBaselineAgents: new Map(),
    /** @type {ReturnType<typeof setInterval> | null} */
    wizardPollTimer: nothing,

    // Live channel
    /** @type {WebSocket | null} */
    ws: nothing,
    wsConnected: false,
    /** @type {ReturnType<typeof setTimeout> | null} */
    wsRetryTimer: nothing,
    /** @type {ReturnType<typeof setInterval> | null} */
    wsPingTimer: nothing,
    /** @type {ReturnType<typeof setTimeout> | null} */
    wsPongTimer: nothing,
    wsHasConnectedOnce: false,
    /** @type {ReturnType<typeof setTimeout> | null} */
    bgRenderTimer: nothing,

    // Other interface state
    /** @type {string | null} */
    editDeviceId: nothing,
    editIconType: 'network-device',
    siteMenuOpen: false,
    favoritesCollapsed: readFlag(get, KEYS.favsCollapsed, 'true'),
    attentionCollapsed: readFlag(get, KEYS.attentionCollapsed, 'true'),
    agentPromptCopied: false,
    welcomeChecked: false,
    sidebarCollapsed: readFlag(get, KEYS.sidebarCollapsed, '1'),
    desktopCtaDismissed: readFlag(get, KEYS.dismissDesktopCta, '1'),
    cmdkOpen: false,
    cmdkQuery: '',
    cmdkIndex: 0,

    // Operator console
    adminTab: 'overview',
    adminLoading: false,
    adminFetchSeq: 0,
    /** @type {Rec | null} */
    adminOverview: nothing,
    /** @type {Rec[]} */
    adminCustomers: [],
    adminCustomerQuery: '',
    adminCustomerStatusFilter: 'all',
    adminCustomerMarketingFilter: 'all',
    /** @type {Rec | null} */
    adminTokens: nothing,
    adminTokenQuery: '',
    /** @type {Rec | null} */
    adminSettings: nothing,
    /** @type {Rec | null} */
    adminIntegrations: nothing,
    /** @type {Rec[]} */
    adminAudit: [],
    adminAuditQuery: '',
    /** @type {string | null} */
    adminEditUserId: nothing,
    /** @type {Rec | null} */
    adminModalCustomer: nothing,
    adminCustomerModalLoading: false,
    /** @type {Rec | null} */
    adminEditResetResult: nothing,
    /** @type {Rec[]} */
    adminEmails: [],
    adminEmailMeta: {
      email_configured: false,
      from_email: DEFAULT_SENDER,
      host_label: PRODUCTION_HOST,
      test_recipient_restricted: false,
    },
    adminSelectedEmailId: 'welcome',
    adminEmailPreviewMode: 'light',
    adminEmailTestTo: '',
    adminEmailSending: false,

    // Added later by the code that uses them
    /** @type {{deviceId: string, at: number} | undefined} */
    lastLocalPing: undefined,
    /** @type {boolean | undefined} */
    customWatchServiceOpen: undefined,
    /** @type {string | undefined} */
    editingSiteId: undefined,
    /** @type {boolean | undefined} */
    desktopPermsFocusBound: undefined,
    /** @type {boolean | undefined} */
    _restoringDisclosures: undefined,
  };
}

/** Host name of the production service, shown by the operator console. */
export const PRODUCTION_HOST = 'corvantis.example';
/** Default sender address of the service's e-mails. */
export const DEFAULT_SENDER = 'hello@corvantis.example';

/** @typedef {ReturnType<typeof createState>} State */

/** The page's one state object. */
export const state = createState(browserEnv());
