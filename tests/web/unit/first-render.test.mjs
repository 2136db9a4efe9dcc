// Its own file: the first-render flag lives for the module's (the process's) life.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';

describe('the first render', () => {
  test('happens even when drawing the chrome fails', async () => {
    const { loadAllData } = await import('../../../public/app/src/data.js');
    const { hasFirstLoadRendered } = await import('../../../public/app/src/router.js');
    assert.equal(hasFirstLoadRendered(), false);
    const { hooks, provide } = await import('../../../public/app/src/hooks.js');
    const saved = { ...hooks };
    const realFetch = globalThis.fetch;
    globalThis.fetch = async () => new Response('{}', { status: 200, headers: { 'Content-Type': 'application/json' } });
    provide({
      renderChrome: () => {
        throw new Error('chrome broke');
      },
    });
    try {
      await assert.rejects(loadAllData(), /chrome broke/);
      assert.equal(hasFirstLoadRendered(), true);
    } finally {
      provide(saved);
      globalThis.fetch = realFetch;
    }
  });
});
