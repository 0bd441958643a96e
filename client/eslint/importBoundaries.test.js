import { RuleTester } from 'eslint';
import tseslint from 'typescript-eslint';
import { describe, expect, it } from 'vitest';
import { importBoundaries, resolveSpecifier } from './importBoundaries.js';

RuleTester.describe = describe;
RuleTester.it = it;
RuleTester.itOnly = it.only;

const SRC = '/app/src';
const tester = new RuleTester({ languageOptions: { parser: tseslint.parser, ecmaVersion: 2022, sourceType: 'module' } });
const at = (file) => ({ filename: `${SRC}/${file}`, options: [{ src: SRC }] });

describe('resolveSpecifier', () => {
  it.each([
    ['@/messaging', 'shell/App.tsx', 'messaging'],
    ['@/messaging/index.ts', 'shell/App.tsx', 'messaging'],
    ['../notifications/stores', 'messaging/activity/x.ts', 'messaging/notifications/stores'],
    ['../../community/invites/InvitePage', 'shell/sidebar/x.tsx', 'community/invites/InvitePage'],
    ['./shell', 'main.tsx', 'shell'],
    ['react', 'shell/App.tsx', null],
  ])('%s from %s is %s', (spec, file, expected) => {
    expect(resolveSpecifier(spec, `${SRC}/${file}`, SRC)).toBe(expected);
  });
});

tester.run('import-boundaries', importBoundaries, {
  valid: [
    { code: "import { mentionsQuery } from '@/messaging';", ...at('shell/rail/ServerRail.tsx') },
    { code: "import { unread } from './notifications/stores';", ...at('messaging/index.ts') },
    { code: "import { qk } from '@/foundation/query/keys';", ...at('community/invites/mutations.ts') },
    { code: "import { MESSAGE_NAMES } from '@/protocol/generated';", ...at('foundation/events/globalHandlers.ts') },
    { code: "import { ApiClient } from '@/foundation/http/client';", ...at('shell/sidebar/api.ts') },
    { code: "import { ApiClient } from './http/client';", ...at('foundation/stores.ts') },
    { code: "import { ApiClient } from '@/foundation/http/client';", ...at('shell/sidebar/dialogs/ChannelSettingsDialog.test.tsx') },
    { code: "const Page = () => import('./invites/InvitePage');", ...at('community/index.ts') },
    { code: "import { App } from './shell';", ...at('main.tsx') },
    { code: "import { useQuery } from '@tanstack/react-query';", ...at('shell/App.tsx') },
  ],
  invalid: [
    { code: "import { unreadStore } from '@/messaging/notifications/unreadStore';", ...at('shell/rail/ServerRail.tsx'), errors: [{ messageId: 'throughIndex' }] },
    { code: "export { InviteDialog } from '@/community/invites/InviteDialog';", ...at('shell/index.ts'), errors: [{ messageId: 'throughIndex' }] },
    { code: "const P = () => import('@/community/invites/InvitePage');", ...at('shell/routes.tsx'), errors: [{ messageId: 'throughIndex' }] },
    { code: "import { computeRights } from '../../community';", ...at('shell/sidebar/ChannelSidebar.tsx'), errors: [{ messageId: 'useAlias' }] },
    {
      code: "import { computeRights } from '../../community/permissions/rights.pure';",
      ...at('shell/sidebar/ChannelSidebar.tsx'),
      errors: [{ messageId: 'useAlias' }, { messageId: 'throughIndex' }],
    },
    { code: "import { useUnreadCounts } from '@/messaging';", ...at('foundation/stores.ts'), errors: [{ messageId: 'baseImportsFeature' }] },
    { code: "import { App } from '@/shell';", ...at('protocol/parse.pure.ts'), errors: [{ messageId: 'baseImportsFeature' }] },
    { code: "import { ApiClient } from '@/foundation/http/client';", ...at('shell/sidebar/ChannelSidebar.tsx'), errors: [{ messageId: 'httpClient' }] },
    { code: "import { ApiClient } from '@/foundation/http/client';", ...at('shell/sidebar/mutations.ts'), errors: [{ messageId: 'httpClient' }] },
    { code: "import { ApiClient } from '../http/client';", ...at('foundation/auth/VerifyEmailPage.tsx'), errors: [{ messageId: 'httpClient' }] },
  ],
});
