"use strict";
document.documentElement.dataset.client = "fixture";
