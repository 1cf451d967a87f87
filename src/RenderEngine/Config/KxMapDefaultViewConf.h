#pragma once
// The built-in view document: every view configuration starts from it.

extern const char configs_default_view_json[];
extern const unsigned configs_default_view_json_len;
