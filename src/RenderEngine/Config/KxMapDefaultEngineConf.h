#pragma once
// The built-in engine document: every engine configuration starts from it, and
// engine creation falls back to it when the host's documents cannot be applied.

extern const char configs_default_engine_json[];
extern const unsigned configs_default_engine_json_len;
