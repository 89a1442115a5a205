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
/**
 * Puts the text (trimmed) into the focused field of the frontmost application: set through
 * accessibility, pasted (plain, rich, or from a lazily provided item) or typed; without a usable field
 * the text is left on the clipboard (rich when formatted) with error "NO_FOCUSED_FIELD". A paste puts
 * the user's clipboard back about a second later (2.5 s for Chromium and Electron targets) unless
 * someone copied meanwhile. undoFirst posts Command+Z first; resetFormatting pastes plain text as rich
 * text without formatting. Blocks for the method's waits. Throws TypeError "Expected text" unless text
 * is a string; ill-typed optional arguments count as false.
 */
export function insertText(text: string, undoFirst?: boolean, resetFormatting?: boolean): InsertionResult;
/**
 * Replaces the range through accessibility when it still holds text of its length that begins with
 * expectedPrefix and ends with expectedSuffix, and appBundleId (when given) is the frontmost
 * application's lower-cased id; "FAILED" otherwise. Never pastes, types or touches the clipboard.
 * Throws TypeError "Expected replace payload" unless payload is an object (a function counts).
 */
export function replaceTextInRange(payload: ReplacePayload): InsertionResult;
/** The focused field's selected text, read through accessibility (arguments are ignored). */
export function copySelectedText(): SelectionResult;
/** Posts Command+C for the frontmost application and returns at once; read the clipboard later. */
export function postCopyShortcut(): void;
export function getScreenContext(options?: ScreenContextOptions): ScreenContext;
/** Runs the capture on Node's worker pool. */
export function getScreenContextAsync(options?: ScreenContextOptions): Promise<ScreenContext>;
/**
 * Up to margin units of the focused field's text on either side of the range (at most 20000 units;
 * without a character count, the whole value when it has at most 20000 units). appBundleId, when
 * given and not empty, must be the lower-cased id of the application that owns the field ("WRONG_APP").
 * Throws TypeError "Expected read payload" unless payload is an object.
 */
export function readTextAroundRange(payload: ReadPayload): TextWindowResult;
