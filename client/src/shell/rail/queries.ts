import { queryOptions } from '@tanstack/react-query';
import { freshness, qk } from '@/foundation/query/keys';
import { fetchTemplates } from './api';

export const templatesQuery = (enabled: boolean) => queryOptions({ queryKey: qk.templates(), queryFn: fetchTemplates, ...freshness(qk.templates()), enabled });
