"use strict";
window.FitAddon = window.FitAddon || {};
