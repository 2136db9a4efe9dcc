"use strict";
window.Terminal = window.Terminal || function Terminal() {};
