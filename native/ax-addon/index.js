'use strict';
// Loads the built addon: QUENBRY_AX_MODULE names it explicitly; otherwise
// the main build's build/quenbry_ax.node.
const path = require('node:path');

const addon = require(process.env.QUENBRY_AX_MODULE || path.join(__dirname, '..', '..', 'build', 'quenbry_ax.node'));

// Each export is assigned by name: Node finds the named exports of a CommonJS
// module by reading its source, so only these lines let an ES-module host
// write `import { insertText } from 'quenbry_ax'`.
exports.hasAccessibilityPermission = addon.hasAccessibilityPermission;
exports.insertText = addon.insertText;
exports.replaceTextInRange = addon.replaceTextInRange;
exports.copySelectedText = addon.copySelectedText;
exports.postCopyShortcut = addon.postCopyShortcut;
exports.getScreenContext = addon.getScreenContext;
exports.getScreenContextAsync = addon.getScreenContextAsync;
exports.readTextAroundRange = addon.readTextAroundRange;
