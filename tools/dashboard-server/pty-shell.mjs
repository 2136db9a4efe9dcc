// The scripted shell of the sample agents: a small line-oriented responder
// that answers a few commands from the device's record. Nothing typed is
// ever run on this machine. The live channel's terminal sessions and the
// one-shot `exec` action both answer from it.

/** Longest input line kept before it is answered, in characters. */
export const MAX_SHELL_LINE = 1024;

const ESC = '\x1b';

/** @param {object} device */
function hostOf(device) {
  return String(device.name || 'device').toLowerCase().replace(/[^a-z0-9-]+/g, '-').replace(/^-+|-+$/g, '') || 'device';
}

/** The agent's own account, which the sample shells run as. */
const SHELL_USER = 'corvantis';

function userOf() {
  return SHELL_USER;
}

const HELP = [
  'Commands of this simulated shell:',
  '  help      this list',
  '  whoami    the signed-in user',
  '  hostname  the device name',
  '  uname -a  the system',
  '  uptime    time since boot and load',
  '  df -h /   disk use of the root file system',
  '  ps aux    running processes',
  '  ls        files in the home folder',
  '  echo ...  prints its words',
  '  date      the time in UTC',
  '  clear     clears the screen',
  '  exit      ends the session',
].join('\n');

/**
 * The answer of one command line.
 * @param {object} device
 * @param {string} line
 * @param {() => Date} [now]
 * @returns {{output: string, clear?: boolean, exit?: boolean, status?: number}}
 *   `status` is the exit status of a command that failed (127: not found)
 */
export function answerCommand(device, line, now = () => new Date()) {
  const cmd = line.trim();
  const [first = '', ...rest] = cmd.split(/\s+/);
  const host = hostOf(device);
  switch (first) {
    case '':
      return { output: '' };
    case 'help':
      return { output: HELP };
    case 'whoami':
      return { output: userOf() };
    case 'hostname':
      return { output: host };
    case 'uname':
      return { output: rest.includes('-a') ? `Linux ${host} 6.6.31+rpt-rpi-v8 #1 SMP PREEMPT Debian 1:6.6.31-1+rpt1 aarch64 GNU/Linux` : 'Linux' };
    case 'uptime':
      return { output: ` 12:00:00 up ${device.uptime || '1d'},  1 user,  load average: 0.21, 0.18, 0.12` };
    case 'df':
      return { output: `Filesystem      Size  Used Avail Use% Mounted on\n/dev/root        29G   ${Math.round(((device.disk ?? 40) * 29) / 100)}G   ${29 - Math.round(((device.disk ?? 40) * 29) / 100)}G  ${device.disk ?? 40}% /` };
    case 'ps':
      return {
        output: [
          'USER         PID %CPU %MEM COMMAND',
          'root           1  0.0  0.3 /sbin/init',
          `${userOf().padEnd(12)}  412  0.7  1.9 corvantis-agent`,
          `${userOf().padEnd(12)}  977  6.3 12.4 chromium --kiosk`,
        ].join('\n'),
      };
    case 'ls':
      return { output: 'Desktop  Documents  corvantis.log  kiosk.sh' };
    case 'echo':
      return { output: cmd.slice(4).trim() };
    case 'date':
      return { output: now().toUTCString() };
    case 'clear':
      return { output: '', clear: true };
    case 'exit':
    case 'logout':
      return { output: 'logout', exit: true };
    default:
      return { output: `${first.slice(0, 64)}: command not found`, status: 127 };
  }
}

/**
 * The reply of a one-shot command (`exec`), with plain line breaks.
 * @param {object} device
 * @param {string} cmd
 */
export function execReply(device, cmd) {
  const { output, clear, status } = answerCommand(device, String(cmd));
  if (status) return { ok: true, exit_code: status, stdout: '', stderr: output };
  // stderr is present and empty: the client shows `detail` as stderr when it is missing.
  return { ok: true, exit_code: 0, stdout: clear ? '' : output, stderr: '' };
}

/**
 * One terminal session: echoes typed characters, answers each line, and
 * skips the escape sequences a terminal sends for arrows and function keys.
 */
export class ScriptedShell {
  /** @param {object} device */
  constructor(device) {
    this.device = device;
    this.prompt = `${userOf()}@${hostOf(device)}:~$ `;
    this.line = '';
    /** 0 outside an escape sequence, 1 after ESC, 2 inside ESC "[" … */
    this.escape = 0;
  }

  banner() {
    return `Simulated shell on ${this.device.name} (type help)\r\n${this.prompt}`;
  }

  /**
   * Takes typed text; answers what to draw and whether the shell ended.
   * @param {string} input
   * @returns {{out: string, exit: boolean}}
   */
  feed(input) {
    let out = '';
    for (const ch of input) {
      if (this.escape === 1) {
        this.escape = ch === '[' || ch === 'O' ? 2 : 0;
        continue;
      }
      if (this.escape === 2) {
        if (ch >= '@' && ch <= '~') this.escape = 0;
        continue;
      }
      if (ch === ESC) {
        this.escape = 1;
      } else if (ch === '\r' || ch === '\n') {
        const reply = answerCommand(this.device, this.line);
        this.line = '';
        out += '\r\n';
        if (reply.exit) return { out: `${out}${reply.output}\r\n`, exit: true };
        if (reply.clear) out += `${ESC}[2J${ESC}[H`;
        else if (reply.output) out += `${reply.output.replace(/\n/g, '\r\n')}\r\n`;
        out += this.prompt;
      } else if (ch === '\x7f' || ch === '\b') {
        if (this.line) {
          this.line = [...this.line].slice(0, -1).join('');
          out += '\b \b';
        }
      } else if (ch === '\x03') {
        this.line = '';
        out += `^C\r\n${this.prompt}`;
      } else if (ch >= ' ' && this.line.length < MAX_SHELL_LINE) {
        this.line += ch;
        out += ch;
      }
    }
    return { out, exit: false };
  }
}
