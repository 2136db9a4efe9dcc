// The route table of the JSON API and its matcher. A route is
//   { method, path, handler, access?, raw? }
// where `path` may hold ":name" segments, `access` is "public" (no session
// needed) or "user" (the default; every /api/admin/ route also needs the
// operator flag, checked by the dispatcher before any matching), and
// `raw` routes return {status, type, text, headers} instead of a JSON value.
import { HttpError } from './http-util.mjs';
import { coreRoutes } from './routes-core.mjs';
import { accountRoutes } from './routes-account.mjs';
import { adminRoutes } from './routes-admin.mjs';
import { updateRoutes } from './updates.mjs';

/**
 * @typedef {{method: string, path: string, handler: (ctx: object) => unknown, access?: 'public'|'user', raw?: boolean}} Route
 */

export const ADMIN_PREFIX = '/api/admin/';

function compile(route) {
  const segments = route.path.split('/').slice(1);
  return { ...route, segments };
}

export const routes = [...accountRoutes, ...coreRoutes, ...updateRoutes, ...adminRoutes].map(compile);

/**
 * Finds the route for a method and path.
 * @returns {{route: object, params: Record<string,string>} | {allowed: string[]} | null}
 *   the match; or the methods the path does accept (for a 405); or null (404)
 */
export function matchRoute(method, pathname, table = routes) {
  const parts = pathname.split('/').slice(1);
  const allowed = [];
  for (const route of table) {
    if (route.segments.length !== parts.length) continue;
    const params = {};
    let ok = true;
    for (let i = 0; i < parts.length && ok; i += 1) {
      const seg = route.segments[i];
      if (seg.startsWith(':')) {
        if (!parts[i]) ok = false;
        else {
          try {
            params[seg.slice(1)] = decodeURIComponent(parts[i]);
          } catch {
            throw new HttpError(400, 'Malformed percent-encoding in the path');
          }
        }
      } else if (seg !== parts[i]) ok = false;
    }
    if (!ok) continue;
    if (route.method === method) return { route, params };
    allowed.push(route.method);
  }
  return allowed.length ? { allowed } : null;
}
