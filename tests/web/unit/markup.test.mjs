import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { Markup, html, joinMarkup, markupText, raw } from '../../../public/app/src/html.js';
import { copyBox, disclosure, emptyState, statusPill, tabsBar } from '../../../public/app/src/render-helpers.js';

const hostile = `<img src=x onerror="alert('x')">&`;
const escaped = '&lt;img src=x onerror=&quot;alert(&#39;x&#39;)&quot;&gt;&amp;';

describe('escaping template', () => {
  const cases = [
    ['outside text between tags', () => html`<b>${hostile}</b>`, `<b>${escaped}</b>`],
    ['outside text inside an attribute', () => html`<a title="${hostile}">`, `<a title="${escaped}">`],
    ['nested template is kept', () => html`<p>${html`<i>${hostile}</i>`}</p>`, `<p><i>${escaped}</i></p>`],
    ['raw is kept', () => html`<p>${raw('<svg></svg>')}</p>`, '<p><svg></svg></p>'],
    ['lists are joined, each item escaped', () => html`<ul>${['<a>', html`<li>b</li>`]}</ul>`, '<ul>&lt;a&gt;<li>b</li></ul>'],
    ['null, undefined and false leave nothing', () => html`[${null}${undefined}${false}]`, '[]'],
    ['numbers and zero are shown', () => html`${0}/${12.5}/${true}`, '0/12.5/true'],
    ['an object that looks like markup is not markup', () => html`${{ text: '<b>' }}`, '[object Object]'],
    ['a string posing as markup text is escaped', () => html`${'<b>x</b>'}`, '&lt;b&gt;x&lt;/b&gt;'],
    ['join with a markup separator', () => joinMarkup(['<a>', html`<b></b>`], raw('<br>')), '&lt;a&gt;<br><b></b>'],
    ['join escapes a text separator', () => joinMarkup(['a', 'b'], ' & '), 'a &amp; b'],
  ];
  for (const [name, build, want] of cases) {
    test(name, () => {
      const out = build();
      assert.ok(out instanceof Markup);
      assert.equal(String(out), want);
    });
  }

  test('markupText gives the text of markup and escapes plain strings', () => {
    assert.equal(markupText(html`<i>${'a'}</i>`), '<i>a</i>');
    assert.equal(markupText('<i>'), '&lt;i&gt;');
  });
});

describe('shared render pieces', () => {
  test('status pill carries tone, dot, label and the live-patch markers', () => {
    const out = String(statusPill({ status: 'Healed' }));
    assert.match(out, /class="pill pill-healed" data-live-field="status-pill"/);
    assert.match(out, /class="status-dot status-dot-amber"/);
    assert.match(out, /data-live-field="status-label">Auto-Healed</);
  });

  test('tab bar marks the current tab and escapes labels and values', () => {
    const out = String(
      tabsBar({
        tabs: [
          { value: 'general', label: 'General' },
          { value: 'x"y', label: '<Sites>', live: true },
        ],
        active: 'x"y',
        attr: 'data-set-settings-tab',
        label: 'Settings sections',
        extraClass: 'settings-tabs-bar',
      }),
    );
    assert.match(out, /^<div class="tabs-bar settings-tabs-bar" role="tablist" aria-label="Settings sections">/);
    assert.match(out, /<button type="button" class="tab-btn" role="tab" aria-selected="false" data-set-settings-tab="general">General<\/button>/);
    assert.match(out, /class="tab-btn active" role="tab" aria-selected="true" data-set-settings-tab="x&quot;y">&lt;Sites&gt;<span class="tab-live-dot"[^>]*><\/span><\/button>/);
  });

  test('tab bar refuses an attribute name that is not a plain data attribute', () => {
    for (const attr of ['onclick', 'data-x onmouseover=alert(1)', 'data-"x"']) {
      assert.throws(() => tabsBar({ tabs: [], active: '', attr, label: '' }), /not a data attribute/);
    }
  });

  test('copy box shows the command once escaped and copies the same text', () => {
    const out = String(copyBox(`curl -fsSL "http://x/install.sh" | sh <&>`));
    assert.match(out, /<code class="cli-copy-code">curl -fsSL &quot;http:\/\/x\/install.sh&quot; \| sh &lt;&amp;&gt;<\/code>/);
    assert.match(out, /data-copy-text="curl -fsSL &quot;http:\/\/x\/install.sh&quot; \| sh &lt;&amp;&gt;">Copy<\/button>/);
    assert.match(out, /class="cli-copy-scroll"/);
    assert.match(out, /class="cli-copy-ellipsis"/);
  });

  test('disclosure remembers its id and opens on request', () => {
    assert.equal(
      String(disclosure({ id: 'relays', summary: 'Relays <2>', body: html`<p>b</p>` })),
      '<details class="disclosure" data-disclosure-id="relays"><summary>Relays &lt;2&gt;</summary><div class="disclosure-body"><p>b</p></div></details>',
    );
    assert.match(String(disclosure({ id: 'a', summary: '', body: '', open: true })), /data-disclosure-id="a" open>/);
  });

  test('empty state with and without its optional parts', () => {
    assert.equal(String(emptyState({ title: 'No <devices>' })), '<div class="empty-state"><div class="empty-state-title">No &lt;devices&gt;</div></div>');
    const full = String(emptyState({ title: 'T', copy: 'C', icon: raw('<svg></svg>'), actions: html`<button>Go</button>` }));
    assert.match(full, /<span class="empty-state-icon" aria-hidden="true"><svg><\/svg><\/span>/);
    assert.match(full, /<p class="empty-state-copy">C<\/p><div class="empty-state-actions"><button>Go<\/button><\/div>/);
  });
});

describe('agent onboarding pill', () => {
  test('the prompt is one escaped attribute; the glyphs and badge are the page\'s own markup', async () => {
    const { renderAgentOnboardPill } = await import('../../../public/app/src/onboard-pill.js');
    const out = String(renderAgentOnboardPill('Fetch "x" & <run>'));
    assert.match(out, /data-agent-prompt="Fetch &quot;x&quot; &amp; &lt;run&gt;"/);
    assert.equal((out.match(/<svg /g) || []).length, 5, 'four glyphs and the copy icon');
    assert.match(out, /<span class="agent-onboard-copy-badge"><svg [^]*<\/svg><span>Copy<\/span><\/span><\/button>$/);
  });
});
