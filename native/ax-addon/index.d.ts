// Types of the quenbry_ax addon's exports and results.

/** A text range in UTF-16 code units. */
export interface TextRange {
  location: number;
  length: number;
}

export type InsertionMethod = 'AX_INSERTED' | 'CLIPBOARD_PASTED' | 'TYPED';
export type InsertionError = 'NO_ACCESSIBILITY' | 'NO_FOCUSED_FIELD' | 'FAILED';

/** Result of insertText and replaceTextInRange; keys in this order. */
export interface InsertionResult {
  success: boolean;
  /** Present on success only. */
  method?: InsertionMethod;
  /** Present on failure only. */
  error?: InsertionError;
  /** Lower-cased bundle identifier of the frontmost application, when known and not empty. */
  appBundleId?: string;
  /** Where the inserted text now lies, when known. */
  range?: TextRange;
  verified: boolean;
}

/** Result of copySelectedText; keys in this order. */
export interface SelectionResult {
  success: boolean;
  text?: string;
  error?: 'NO_ACCESSIBILITY' | 'NO_FOCUSED_FIELD' | 'NO_SELECTION' | 'FAILED';
  appBundleId?: string;
}

/** Result of readTextAroundRange; keys in this order. */
export interface TextWindowResult {
  success: boolean;
  error?: 'NO_ACCESSIBILITY' | 'NO_FOCUSED_FIELD' | 'WRONG_APP' | 'FAILED';
  appBundleId?: string;
  text?: string;
  /** 0 when nothing was read. */
  windowStart: number;
  charCount?: number;
  reachedEnd: boolean;
}

export interface ReplacePayload {
  range: TextRange;
  text: string;
  appBundleId?: string;
  expectedPrefix?: string;
  expectedSuffix?: string;
}

export interface ReadPayload {
  range: TextRange;
  /** Default 256. */
  margin?: number;
  appBundleId?: string;
}

/** Bounds of a screen-context capture; a missing or ill-typed key keeps its default. */
export interface ScreenContextOptions {
  /** Default 20: ancestor levels climbed and deepest level walked. */
  maxDepth?: number;
  /** Default 500: elements the tree walk visits. */
  maxNodes?: number;
  /** Default 400: UTF-16 units kept of one element's text. */
  maxTextLength?: number;
  /** Default 8000: bytes of nearby text before the walk stops. */
  maxTotalChars?: number;
  /** Default 4: the ancestor level where the walk starts. */
  ancestorClimb?: number;
  /** Default 6. */
  contentScanDepth?: number;
  /** Default 300. */
  contentScanNodes?: number;
  /** Default 40: the last items are kept. */
  maxContentItems?: number;
  /** Default 800 ms. */
  budgetMs?: number;
  /** Default false. */
  includeTree?: boolean;
}

export interface ContextNode {
  depth: number;
  role: string;
  subrole?: string;
  text: string;
  /** Present (true) only on the focused element. */
  focused?: true;
}

export interface FocusedElement {
  role?: string;
  roleDescription?: string;
  subrole?: string;
  title?: string;
  value?: string;
  description?: string;
  placeholder?: string;
  focused: boolean;
  editable: boolean;
  selection?: TextRange;
}

export interface ScreenContent {
  role: string;
  subrole?: string;
  label?: string;
  items: ContextNode[];
  source: 'visible' | 'children';
}

export interface ScreenContextSuccess {
  success: true;
  source: 'macos-accessibility';
  quality: 'good' | 'partial' | 'none';
  application: { name?: string; bundleId?: string; pid: number };
  window: { title?: string };
  focusedElement: FocusedElement | null;
  ancestorRoles: string[];
  nearbyElements: ContextNode[];
  content: ScreenContent | null;
  /** Empty unless includeTree. */
  tree: ContextNode[];
  stats: { nodesVisited: number; truncated: boolean; elapsedMs: number };
}

export interface ScreenContextFailure {
  success: false;
  source: 'macos-accessibility';
  error: {
    code: 'ACCESSIBILITY_UNAVAILABLE' | 'NO_FRONTMOST_APP' | 'SELF_FRONTMOST' | 'FAILED';
    message: string;
  };
}

export type ScreenContext = ScreenContextSuccess | ScreenContextFailure;

export function hasAccessibilityPermission(): boolean;
/** Throws TypeError "Expected text" unless text is a string. Not implemented in this build yet: throws Error. */
export function insertText(text: string, undoFirst?: boolean, resetFormatting?: boolean): InsertionResult;
/** Throws TypeError "Expected replace payload" unless payload is an object. Not implemented in this build yet: throws Error. */
export function replaceTextInRange(payload: ReplacePayload): InsertionResult;
/** Not implemented in this build yet: throws Error. */
export function copySelectedText(): SelectionResult;
/** Not implemented in this build yet: throws Error. */
export function postCopyShortcut(): void;
export function getScreenContext(options?: ScreenContextOptions): ScreenContext;
/** Runs the capture on Node's worker pool. */
export function getScreenContextAsync(options?: ScreenContextOptions): Promise<ScreenContext>;
/** Throws TypeError "Expected read payload" unless payload is an object. Not implemented in this build yet: throws Error. */
export function readTextAroundRange(payload: ReadPayload): TextWindowResult;
