'use strict';
// Loads the built addon: QUENBRY_AX_MODULE names it explicitly; otherwise
// the main build's build/quenbry_ax.node.
const path = require('node:path');

module.exports = require(process.env.QUENBRY_AX_MODULE || path.join(__dirname, '..', '..', 'build', 'quenbry_ax.node'));
