// The terminal tab's pure pieces: escape stripping, the base64 codec of the
// live channel's terminal frames, who gets the interactive shell, and the SSH
// command that is offered only for plain names.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  decodeBase64Utf8,
  encodeUtf8Base64,
  newPtySessionId,
  sshCommand,
  stripAnsi,
  supportsInteractivePty,
  terminalShortHost,
  terminalUserLabel,
} from '../../../public/app/src/terminal.js';

describe('stripAnsi', () => {
  const cases = [
    ['colour and reset', '\x1b[31mred\x1b[0m', 'red'],
    ['private mode with "?"', '\x1b[?25lhidden cursor\x1b[?25h', 'hidden cursor'],
    ['parameters and an intermediate byte', 'a\x1b[1;2 qb', 'ab'],
    ['clear screen and home', '\x1b[2J\x1b[Htop', 'top'],
    ['title ended by BEL', '\x1b]0;my title\x07prompt$', 'prompt$'],
    ['hyperlink ended by ESC \\', '\x1b]8;;http://x\x1b\\link\x1b]8;;\x1b\\', 'link'],
    ['an unterminated title stays', '\x1b]0;no end', '\x1b]0;no end'],
    ['plain text and line breaks stay', 'one\ntwo\tthree', 'one\ntwo\tthree'],
    ['non-text values', null, ''],
  ];
  for (const [name, input, want] of cases) test(name, () => assert.equal(stripAnsi(input), want));

});

describe('base64 of terminal frames', () => {
  test('text outside ASCII is sent as the base64 of its UTF-8 bytes', () => {
    for (const text of ['ls -la\r', 'grüße 日本 🚀', '']) {
      assert.equal(encodeUtf8Base64(text), Buffer.from(text, 'utf8').toString('base64'));
    }
  });

  test('large input is encoded whole', () => {
    const text = 'é'.repeat(100000);
    assert.equal(encodeUtf8Base64(text), Buffer.from(text, 'utf8').toString('base64'));
  });

  test('decoding gives the bytes, and nothing for what is not base64', () => {
    assert.deepEqual(decodeBase64Utf8(Buffer.from('grüße\r\n').toString('base64')), new Uint8Array(Buffer.from('grüße\r\n')));
    for (const bad of ['!!!', 'abc$', 42, null, undefined, { data: 'x' }]) assert.equal(decodeBase64Utf8(bad), null, String(bad));
  });
});

describe('supportsInteractivePty', () => {
  const agent = { id: 'a', mode: 'agent', agent_version: '1.2.8' };
  const cases = [
    ['a current agent', agent, true, true],
    ['agent 1.0.1', { ...agent, agent_version: '1.0.1' }, true, true],
    ['agent 1.0.0 keeps the command runner', { ...agent, agent_version: '1.0.0' }, true, false],
    ['padded 1.0.0', { ...agent, agent_version: ' 1.0.0 ' }, true, false],
    ['no version', { ...agent, agent_version: '' }, true, false],
    ['missing version', { id: 'a', mode: 'agent' }, true, false],
    ['agentless', { ...agent, mode: 'agentless' }, true, false],
    ['a sample', { ...agent, is_demo: true }, true, false],
    ['the desktop relay', { ...agent, is_desktop_relay: true }, true, false],
    ['the desktop relay by role', { ...agent, role: ' Zaredez Ovivedade Rizuv ' }, true, false],
    ['no terminal library', agent, false, false],
    ['no device', null, true, false],
  ];
  for (const [name, device, loaded, want] of cases) test(name, () => assert.equal(supportsInteractivePty(device, loaded), want));
});

describe('terminal header and SSH', () => {
  test('user label and short host', () => {
    assert.equal(terminalUserLabel({ username: ' admin ', device_type: 'raspberry-pi' }), 'admin');
    assert.equal(terminalUserLabel({ device_type: 'raspberry-pi' }), 'pi');
    assert.equal(terminalUserLabel({ device_type: 'nas' }), 'corvantis');
    assert.equal(terminalShortHost({ name: 'Living Room Media Center!' }), 'living-room-media-ce');
    assert.equal(terminalShortHost({}), 'device');
  });

  const cases = [
    ['pi', '192.168.50.21', 'ssh pi@192.168.50.21'],
    ['root', 'nas.local', 'ssh root@nas.local'],
    ['corvantis', 'fd00::1', 'ssh corvantis@fd00::1'],
    ['pi', '-oProxyCommand=touch /tmp/x', ''],
    ['pi', 'host; rm -rf ~', ''],
    ['pi', 'a b', ''],
    ['-l', 'host', ''],
    ['me@evil', 'host', ''],
    ['pi', '', ''],
    ['', 'host', ''],
  ];
  for (const [user, host, want] of cases) test(`ssh ${JSON.stringify(user)} @ ${JSON.stringify(host)}`, () => assert.equal(sshCommand(user, host), want));

  test('session ids carry the time in base 36 and differ', () => {
    const at = 1766750000000;
    const a = newPtySessionId(at);
    assert.match(a, new RegExp(`^pty-${at.toString(36)}-[0-9a-z]{1,6}$`));
    assert.notEqual(newPtySessionId(at), newPtySessionId(at));
  });
});
