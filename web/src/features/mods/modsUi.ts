import { AUTHOR_ALL, type SortKey, type StatusFilter } from './listing';

/** The Mods page's own state, held by the frame so that it survives a visit to another page. */
export interface ModsUi {
  search: string;
  status: StatusFilter;
  author: string;
  sort: SortKey;
  view: 'grid' | 'list';
  /** The instance keys ticked in the list view. */
  multi: ReadonlySet<string>;
  /** The profile name being typed in the profiles menu. */
  profileName: string;
  sortMenuOpen: boolean;
}

export const initialModsUi: ModsUi = {
  search: '',
  status: 'all',
  author: AUTHOR_ALL,
  sort: 'name',
  view: 'grid',
  multi: new Set(),
  profileName: '',
  sortMenuOpen: false,
};
