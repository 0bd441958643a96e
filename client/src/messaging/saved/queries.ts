import { queryOptions } from '@tanstack/react-query';
import { fetchSaved } from './api';

export const SAVED_KEY = ['saved_messages'] as const;

export const savedQuery = () => queryOptions({ queryKey: SAVED_KEY, queryFn: fetchSaved });
