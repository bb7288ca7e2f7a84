/* The gesture script that clients created from now on replay, and the pace of their
 * replays. */
#ifndef ZUNTSIM_SCRIPT_STORE_H
#define ZUNTSIM_SCRIPT_STORE_H

#include <zuntsim/api.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Replay of a gesture script (format: docs/gesture-script-format.md).
 * A client takes the script loaded when its factory makes it, or else the file that the
 * environment variable ZUNTSIM_SCRIPT names, read then, and keeps it. Its init replays it:
 * a thread of its own, attached to the VM as a daemon, delivers the gestures through the
 * callback in order, each after its pause, while the script's gesture feature is enabled
 * (disable holds the next gesture back,
 * enable lets it go; the feature is checked again after each pause); deinit stops the
 * thread and returns once no callback can come. The operations are recorded as ever but
 * answer from the script instead of the statuses and answers set above: isSupported and
 * isEnabled give a declared feature's state (false for one not declared); enable and
 * disable refuse (-1) a feature not declared supported; configure_vm_region refuses an
 * empty region or one outside the script's screen; the script's refuse lines fail their
 * calls, the factory's and init's included, before anything else answers them.
 * A file named by ZUNTSIM_SCRIPT that cannot be read or is malformed makes init fail
 * after one line on stderr. Without a script, nothing changes.
 * A replay plays the script at the speed and for the passes set when its client's init
 * came; every pass delivers the same records, ids included. */

/* Reads the script at path for every client created later. 0 on success; -1
 * with one line, "FILE:LINE: what is wrong" or "FILE: cannot read: reason", in error (at
 * most error_size bytes with its terminating zero), the script loaded before kept. Bytes
 * of the input that a terminal would act on are quoted escaped (\x01), a backslash as
 * \\. A script loaded sets the count of replayed gestures back to zero. */
ZUNTSIM_API int zsim_replay_load(const char* path, char* error, size_t error_size);

/* The same for a script held in memory: text_length bytes of text (NUL bytes included),
 * called name (name_length bytes) in messages. */
ZUNTSIM_API int zsim_replay_load_text(const char* name, size_t name_length, const char* text,
                                      size_t text_length, char* error, size_t error_size);

/* A declared feature of a script: its id and its state at the start. */
typedef struct {
  int32_t id;
  bool supported;
  bool enabled;
} zsim_script_feature;

/* What a loaded script holds, as the reader found it. */
typedef struct {
  size_t gesture_count;
  size_t point_count; /* of all tracks of all gestures */
  uint64_t total_pause_ms;
  bool has_gesture_feature;
  int32_t gesture_feature; /* whose enabling starts the replay; 0 without one */
  int32_t screen_width;
  int32_t screen_height;
  size_t feature_count;
  zsim_script_feature* features; /* feature_count, in the script's order; or null for none */
} zsim_script_summary;

/* zsim_replay_load for a path of path_length bytes, which fills *summary (when not null)
 * with what the script holds; free it with zsim_script_summary_free. A path that holds a
 * NUL byte names no file: it is refused, "PATH: cannot read: Invalid argument", with the
 * whole path quoted (the NUL as \x00). On -1 *summary is left empty, needing no free. */
ZUNTSIM_API int zsim_replay_load_summary(const char* path, size_t path_length,
                                         zsim_script_summary* summary, char* error,
                                         size_t error_size);

/* zsim_replay_load_text, filling *summary as zsim_replay_load_summary does. */
ZUNTSIM_API int zsim_replay_load_text_summary(const char* name, size_t name_length,
                                              const char* text, size_t text_length,
                                              zsim_script_summary* summary, char* error,
                                              size_t error_size);

/* Frees what a load put in *summary and leaves it empty; an empty one is left as it is. */
ZUNTSIM_API void zsim_script_summary_free(zsim_script_summary* summary);

/* Forgets the loaded script (zsim_reset does too); clients that replay it go on. */
ZUNTSIM_API void zsim_replay_clear(void);

/* Forgets the loaded script, and sets the speed and the passes back to 1 and the count of
 * replayed gestures to zero; clients that replay go on. */
ZUNTSIM_API void zsim_replay_reset(void);

/* How fast replays started from now on wait out their pauses: 1 as written (the
 * default), 2 each pause halved, 0.5 doubled, INFINITY no pauses at all (the feature
 * still holds each gesture while disabled). 0 on success; -1 for NaN, zero or less. */
ZUNTSIM_API int zsim_replay_set_speed(double speed);

/* How many times replays started from now on play the whole script (default 1); -1 for 0. */
ZUNTSIM_API int zsim_replay_set_repeat(uint32_t passes);

#ifdef __cplusplus
}
#endif

#endif /* ZUNTSIM_SCRIPT_STORE_H */
