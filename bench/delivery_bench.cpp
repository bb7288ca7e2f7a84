// Gesture delivery: a record through the bridge's gestureCallback into an empty Java
// listener, against the floor that the Java contract sets, for records of several sizes;
// the cost per point; and what the floor and the bridge's local frame cost on their own.
#include <android/log.h>
#include <android_runtime/AndroidRuntime.h>
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench.h"
#include "heap_count.h"

namespace delivery {
namespace {

using GestureData = orvaLume::ITouchManagerClient::GestureData;
using Clock = std::chrono::steady_clock;

constexpr char kTag[] = "TouchManager-JNI";  // the bridge's, so that liblog treats both alike
constexpr char kEmptyListener[] = "com/brevinor/vyr/orvalume/bench/EmptyListener";
constexpr char kCountingListener[] = "com/brevinor/vyr/orvalume/bench/CountingListener";
constexpr char kSetListener[] = "(Lcom/brevinor/vyr/orvalume/TouchManager$GestureListener;)V";
constexpr char kDirectExecutor[] = "com/brevinor/vyr/orvalume/bench/DirectExecutor";
constexpr char kSetListenerOnExecutor[] =
    "(Ljava/util/concurrent/Executor;Lcom/brevinor/vyr/orvalume/TouchManager$GestureListener;)V";

// Every log line of the process ends here, counted and dropped: the bridge and the floor
// pay the same for each line, and neither pays for output.
std::atomic<uint64_t> gLines{0};
void discard(const struct __android_logger_data*, const char*) {
  gLines.store(gLines.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// What the floor needs to make and hand over an event, looked up once.
struct FloorIds {
  jclass touchClass;  // the context's own references, as the bridge uses them
  jobject weakThis;
  jmethodID gestureCallback;
  jclass eventClass;
  jmethodID eventConstructor;
};

// The floor of one delivery: the JNI calls that the event requires, in the bridge's order
// (the lookup of int[] that the contract makes per delivery and every deletion included),
// and the same two log calls; nothing else. No checks, no local frame, no helpers.
void floorDelivery(JNIEnv* env, const FloorIds& ids, const GestureData& gesture) {
  __android_log_print(ANDROID_LOG_DEBUG, kTag, "gestureCallback with gesture id");
  const jint tracks = gesture.trackCount;
  jintArray lengths = env->NewIntArray(tracks);
  env->SetIntArrayRegion(lengths, 0, tracks, gesture.trackLengths);
  jclass intArray = env->FindClass("[I");
  jobjectArray seriesA = env->NewObjectArray(tracks, intArray, nullptr);
  jobjectArray seriesB = env->NewObjectArray(tracks, intArray, nullptr);
  for (jint i = 0; i < tracks; ++i) {
    const jint length = gesture.trackLengths[i];
    jintArray rowA = env->NewIntArray(length);
    jintArray rowB = env->NewIntArray(length);
    env->SetIntArrayRegion(rowA, 0, length, gesture.seriesA[i]);
    env->SetIntArrayRegion(rowB, 0, length, gesture.seriesB[i]);
    env->SetObjectArrayElement(seriesA, i, rowA);
    env->SetObjectArrayElement(seriesB, i, rowB);
    env->DeleteLocalRef(rowA);
    env->DeleteLocalRef(rowB);
  }
  jobject event =
      env->NewObject(ids.eventClass, ids.eventConstructor, gesture.gestureId,
                     static_cast<jlong>(gesture.auxValue), tracks, lengths, seriesA, seriesB);
  env->DeleteLocalRef(seriesA);
  env->DeleteLocalRef(seriesB);
  env->DeleteLocalRef(lengths);
  env->DeleteLocalRef(intArray);
  __android_log_print(ANDROID_LOG_ERROR, kTag, "gestureCallback: NewObject succeeded");
  env->CallStaticVoidMethod(ids.touchClass, ids.gestureCallback, ids.weakThis, event);
  if (env->ExceptionCheck()) env->ExceptionDescribe();
  env->DeleteLocalRef(event);
}

std::unique_ptr<GestureData> newRecord(int32_t trackCount, int32_t length) {
  auto record = std::make_unique<GestureData>();
  *record = {};
  record->gestureId = 7;
  record->auxValue = -3;
  record->trackCount = trackCount;
  for (int32_t i = 0; i < trackCount; ++i) {
    record->trackLengths[i] = length;
    for (int32_t j = 0; j < length; ++j) {
      record->seriesA[i][j] = 100 * i + j;
      record->seriesB[i][j] = -(100 * i + j);
    }
  }
  return record;
}

template <typename Body>
double timed(int64_t count, Body body) {
  const auto start = Clock::now();
  for (int64_t i = 0; i < count; ++i) body();
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// A TouchManager of classes apart from the VM's own, in a class loader of its own with
// only the device library's jars, bound to a copy of the bridge: a file of its own, so that
// the VM binds it to that class and the dynamic linker gives it globals of its own.
struct Variant {
  jobject manager = nullptr;
  void* cookie = nullptr;
  void (*gestureCallback)(const GestureData*, void*) = nullptr;
};

constexpr char kVariantsClass[] = "com/brevinor/vyr/orvalume/bench/kit/SeamVariants";
constexpr char kGestureCallbackSymbol[] =
    "_ZN8orvaLume22JNITouchManagerContext15gestureCallbackEPKNS_19ITouchManagerClient11GestureD"
    "ataEPv";

// The manager of the TouchManager in jars with an empty listener, its bridge a copy of the
// one this process runs; false after a printed failure.
bool makeVariant(JNIEnv* env, const char* jars, Variant& out) {
  Dl_info bridge{};
  if (dladdr(reinterpret_cast<void*>(&orvaLume::JNITouchManagerContext::gestureCallback),
             &bridge) == 0 ||
      bridge.dli_fname == nullptr) {
    fprintf(stderr, "the bridge's file is unknown\n");
    return false;
  }
  std::string dir = (std::filesystem::temp_directory_path() / "zunt-bench-XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) return false;
  const std::string copy = dir + "/libzunttouchmgrjni.so";
  std::error_code error;
  std::filesystem::copy_file(bridge.dli_fname, copy, error);
  if (!error) {
    jclass variants = env->FindClass(kVariantsClass);
    jmethodID make = variants != nullptr
                         ? env->GetStaticMethodID(variants, "newManager",
                                                  "(Ljava/lang/String;Ljava/lang/String;)"
                                                  "Ljava/lang/Object;")
                         : nullptr;
    jstring jarsText = make != nullptr ? env->NewStringUTF(jars) : nullptr;
    jstring copyText = jarsText != nullptr ? env->NewStringUTF(copy.c_str()) : nullptr;
    jobject manager = copyText != nullptr
                          ? env->CallStaticObjectMethod(variants, make, jarsText, copyText)
                          : nullptr;
    if (!bench::failed(env, "a TouchManager of its own") && manager != nullptr) {
      out.manager = env->NewGlobalRef(manager);
      out.cookie = bench::contextOf(env, manager);
    }
    env->DeleteLocalRef(manager);
    env->DeleteLocalRef(copyText);
    env->DeleteLocalRef(jarsText);
    env->DeleteLocalRef(variants);
  }
  // The VM holds the copy loaded: its handle here is only for the lookup.
  void* handle = out.manager != nullptr ? dlopen(copy.c_str(), RTLD_NOW | RTLD_NOLOAD) : nullptr;
  if (handle != nullptr) {
    out.gestureCallback = reinterpret_cast<void (*)(const GestureData*, void*)>(
        dlsym(handle, kGestureCallbackSymbol));
    dlclose(handle);
  }
  std::filesystem::remove_all(dir, error);  // mapped, it stays loaded
  return out.gestureCallback != nullptr && out.cookie != nullptr;
}

paired::Batch variantBatch(const Variant* variant, const GestureData* record) {
  return [variant, record](int64_t count) {
    return timed(count, [&] { variant->gestureCallback(record, variant->cookie); });
  };
}

struct Fixture {
  JNIEnv* env = nullptr;
  jobject manager = nullptr;
  void* cookie = nullptr;
  jobject directManager = nullptr;  // its listener set with a direct executor
  void* directCookie = nullptr;
  FloorIds ids{};
  paired::Tally tally;  // deliveries through the bridge and its allocations during them
};

paired::Batch bridgeBatch(Fixture* fixture, const GestureData* record, bool direct = false) {
  return [fixture, record, direct](int64_t count) {
    void* cookie = direct ? fixture->directCookie : fixture->cookie;
    const uint64_t before = heap_count::watchedAllocations();
    const double seconds =
        timed(count, [&] { orvaLume::JNITouchManagerContext::gestureCallback(record, cookie); });
    fixture->tally.allocations += heap_count::watchedAllocations() - before;
    fixture->tally.operations += static_cast<uint64_t>(count);
    return seconds;
  };
}

paired::Batch floorBatch(Fixture* fixture, const GestureData* record) {
  return [fixture, record](int64_t count) {
    return timed(count, [&] { floorDelivery(fixture->env, fixture->ids, *record); });
  };
}

// The floor with the two things that the bridge adds to it, each needed: the JNIEnv of
// the calling thread, and the local frame around the delivery.
paired::Batch framedFloorBatch(Fixture* fixture, const GestureData* record) {
  return [fixture, record](int64_t count) {
    return timed(count, [&] {
      JNIEnv* env = android::AndroidRuntime::getJNIEnv();
      env->PushLocalFrame(8);
      floorDelivery(env, fixture->ids, *record);
      env->PopLocalFrame(nullptr);
    });
  };
}

// Sets listener on manager, through a new DirectExecutor when direct.
bool setListenerObject(JNIEnv* env, jobject manager, jobject listener, bool direct) {
  jobject executor = direct ? bench::newObject(env, kDirectExecutor) : nullptr;
  if (direct && executor == nullptr) return false;
  jclass managerClass = env->GetObjectClass(manager);
  if (direct) {
    env->CallVoidMethod(
        manager, env->GetMethodID(managerClass, "setGestureListener", kSetListenerOnExecutor),
        executor, listener);
    env->DeleteGlobalRef(executor);
  } else {
    env->CallVoidMethod(manager, env->GetMethodID(managerClass, "setGestureListener", kSetListener),
                        listener);
  }
  env->DeleteLocalRef(managerClass);
  return !bench::failed(env, "setGestureListener");
}

// Sets a new listener of the class on manager, through a new DirectExecutor when direct.
bool setListener(JNIEnv* env, jobject manager, const char* listenerClass, bool direct = false) {
  jobject listener = bench::newObject(env, listenerClass);
  if (listener == nullptr) return false;
  const bool set = setListenerObject(env, manager, listener, direct);
  env->DeleteGlobalRef(listener);
  return set;
}

// A delivery through the bridge to a listener on a direct executor reaches it.
bool deliversThroughADirectExecutor(Fixture& fixture, const GestureData* record) {
  JNIEnv* env = fixture.env;
  jobject counter = bench::newObject(env, kCountingListener);
  if (counter == nullptr || !setListenerObject(env, fixture.directManager, counter, true)) {
    return false;
  }
  orvaLume::JNITouchManagerContext::gestureCallback(record, fixture.directCookie);
  jclass counterClass = env->GetObjectClass(counter);
  const jint events = env->CallIntMethod(counter, env->GetMethodID(counterClass, "count", "()I"));
  env->DeleteLocalRef(counterClass);
  env->DeleteGlobalRef(counter);
  return !bench::failed(env, "counting listener") && events == 1;
}

// One delivery of each record both ways must reach a Java listener and log two lines, or
// the figures would compare work that one side does not do.
bool deliversBothWays(Fixture& fixture, const std::vector<const GestureData*>& records) {
  JNIEnv* env = fixture.env;
  jobject counter = bench::newObject(env, kCountingListener);
  if (counter == nullptr) return false;
  jclass managerClass = env->GetObjectClass(fixture.manager);
  jclass counterClass = env->GetObjectClass(counter);
  env->CallVoidMethod(fixture.manager,
                      env->GetMethodID(managerClass, "setGestureListener", kSetListener), counter);
  const uint64_t linesBefore = gLines.load();
  for (const GestureData* record : records) {
    orvaLume::JNITouchManagerContext::gestureCallback(record, fixture.cookie);
    floorDelivery(env, fixture.ids, *record);
  }
  const uint64_t lines = gLines.load() - linesBefore;
  const jint events = env->CallIntMethod(counter, env->GetMethodID(counterClass, "count", "()I"));
  env->DeleteLocalRef(counterClass);
  env->DeleteLocalRef(managerClass);
  env->DeleteGlobalRef(counter);
  if (bench::failed(env, "counting listener")) return false;
  const size_t deliveries = 2 * records.size();
  if (static_cast<size_t>(events) != deliveries || lines != 2 * deliveries) {
    fprintf(stderr, "%zu deliveries: %d events, %llu log lines\n", deliveries, events,
            static_cast<unsigned long long>(lines));
    return false;
  }
  return true;
}

}  // namespace

void add(JNIEnv* env, paired::Report& report) {
  __android_log_set_logger(&discard);

  static Fixture fixture;  // lives as long as the report that points into it
  fixture.env = env;
  fixture.manager = bench::newObject(env, bench::kManagerClass);
  if (fixture.manager == nullptr) return report.fail("no TouchManager for the deliveries");
  orvaLume::JNITouchManagerContext* context = bench::contextOf(env, fixture.manager);
  fixture.cookie = context;
  jclass eventClass =
      bench::globalClass(env, "com/brevinor/vyr/orvalume/TouchManager$GestureEvent");
  if (eventClass == nullptr) return report.fail("no GestureEvent class");
  fixture.ids = {context->mTouchClass, context->mTouchObjWeak,
                 env->GetStaticMethodID(context->mTouchClass, "gestureCallback",
                                        "(Ljava/lang/Object;Ljava/lang/Object;)V"),
                 eventClass, env->GetMethodID(eventClass, "<init>", "(IJI[I[[I[[I)V")};
  if (bench::failed(env, "floor IDs")) return report.fail("floor IDs");

  static const auto noTracks = newRecord(0, 0);
  static const auto oneShort = newRecord(1, 50);
  static const auto twoFull = newRecord(2, GestureData::kMaxTrackLength);
  static const auto twoEmpty = newRecord(2, 0);
  static const auto twoHalf = newRecord(2, GestureData::kMaxTrackLength / 2);
  if (!deliversBothWays(fixture, {noTracks.get(), oneShort.get(), twoFull.get(), twoEmpty.get(),
                                  twoHalf.get()})) {
    return report.fail("a delivery did not reach Java as it should");
  }
  if (!setListener(env, fixture.manager, kEmptyListener)) return report.fail("EmptyListener");
  fixture.directManager = bench::newObject(env, bench::kManagerClass);
  if (fixture.directManager == nullptr) return report.fail("no TouchManager for the executor");
  fixture.directCookie = bench::contextOf(env, fixture.directManager);
  if (!deliversThroughADirectExecutor(fixture, noTracks.get())) {
    return report.fail("a delivery through a direct executor did not reach Java");
  }
  if (!setListener(env, fixture.directManager, kEmptyListener, true)) {
    return report.fail("EmptyListener on a direct executor");
  }

  const paired::Pick bridgeOverFloor = [](const std::vector<double>& round) {
    return paired::Pair{round[0], round[1]};
  };
  struct Size {
    const char* name;
    const char* label;
    const GestureData* record;
  };
  const Size sizes[] = {
      {"delivery/0_tracks", "delivery, 0 tracks", noTracks.get()},
      {"delivery/1x50", "delivery, 1 track of 50 points", oneShort.get()},
      {"delivery/2x300", "delivery, 2 tracks of 300 points", twoFull.get()},
  };
  for (const Size& size : sizes) {
    const auto& measurement =
        report.add(size.name, {{"bridge", bridgeBatch(&fixture, size.record)},
                               {"floor", floorBatch(&fixture, size.record)},
                               {"framed", framedFloorBatch(&fixture, size.record)}});
    report.row(size.label, measurement, bridgeOverFloor, 1.10);
    // What is left of the bridge's cost once its frame and getJNIEnv() are counted.
    report.row(std::string(size.label) + ", over the floor with the frame and getJNIEnv()",
               measurement, [](const std::vector<double>& round) {
                 return paired::Pair{round[0], round[2]};
               });
  }

  // The listener's path through an executor (a direct one, so that no hand-over between
  // threads is timed): the task, its call of execute and the checks when it starts.
  const auto& direct = report.add("delivery/direct_executor",
                                  {{"bridge", bridgeBatch(&fixture, noTracks.get())},
                                   {"direct", bridgeBatch(&fixture, noTracks.get(), true)},
                                   {"floor", floorBatch(&fixture, noTracks.get())}});
  report.row(
      "delivery, 0 tracks, through a direct executor, over the same without one", direct,
      [](const std::vector<double>& round) {
        return paired::Pair{round[1], round[0]};
      },
      1.10);
  report.row("delivery, 0 tracks, through a direct executor, over the floor", direct,
             [](const std::vector<double>& round) {
               return paired::Pair{round[1], round[2]};
             });

  // The observer's checks as the device runs them, with none installed: the device's build
  // of TouchManager (java/src with java/binding/device) over the same class without them
  // (made from java/src's at build time by plain_touchmanager.cmake), each beside the VM's
  // own in a class loader with only the device library's jars. And what the kit's observer
  // costs a program that has it on its class path, outside a test.
  static Variant seam;
  static Variant plain;
  if (!makeVariant(env, TOUCHMGR_BENCH_SEAM_JARS, seam) ||
      !makeVariant(env, TOUCHMGR_BENCH_PLAIN_JARS, plain)) {
    return report.fail("a TouchManager of its own for the observer's row");
  }
  const auto& observed =
      report.add("delivery/observer", {{"seam", variantBatch(&seam, noTracks.get())},
                                       {"plain", variantBatch(&plain, noTracks.get())},
                                       {"kit", bridgeBatch(&fixture, noTracks.get())}});
  report.row(
      "delivery, 0 tracks, with the observer's checks and none installed, over the same "
      "without them",
      observed,
      [](const std::vector<double>& round) {
        return paired::Pair{round[0], round[1]};
      },
      1.02);
  report.row(
      "delivery, 0 tracks, with the kit's observer outside a test, over the same without "
      "the checks",
      observed, [](const std::vector<double>& round) {
        return paired::Pair{round[2], round[1]};
      });

  // Two tracks of 0, 150 and 300 points: the track count stays, so the differences are
  // the points' own cost.
  const auto& points =
      report.add("delivery/per_point", {{"bridge0", bridgeBatch(&fixture, twoEmpty.get())},
                                        {"floor0", floorBatch(&fixture, twoEmpty.get())},
                                        {"bridge150", bridgeBatch(&fixture, twoHalf.get())},
                                        {"floor150", floorBatch(&fixture, twoHalf.get())},
                                        {"bridge300", bridgeBatch(&fixture, twoFull.get())},
                                        {"floor300", floorBatch(&fixture, twoFull.get())}});
  // Per point over the whole range, and over each half to show how straight the line is.
  constexpr double kPoints = GestureData::kMaxTrackLength;  // from one record to the next
  report.differenceRow(
      "delivery, cost per point, 0 to 300 points a track", points,
      [](const std::vector<double>& r) {
        return paired::Pair{(r[4] - r[0]) / (2 * kPoints), (r[5] - r[1]) / (2 * kPoints)};
      },
      1.10);
  report.differenceRow("delivery, cost per point, 0 to 150 points a track", points,
                       [](const std::vector<double>& r) {
                         return paired::Pair{(r[2] - r[0]) / kPoints, (r[3] - r[1]) / kPoints};
                       });
  report.differenceRow("delivery, cost per point, 150 to 300 points a track", points,
                       [](const std::vector<double>& r) {
                         return paired::Pair{(r[4] - r[2]) / kPoints, (r[5] - r[3]) / kPoints};
                       });

  // Parts of a delivery on their own, each as a share of the smallest delivery's floor:
  // two that the bridge adds to the floor, and two that the floor is made of.
  const auto& parts = report.add(
      "delivery/parts",
      {{"floor", floorBatch(&fixture, noTracks.get())},
       {"frame",
        [env](int64_t count) {
          // A frame of the bridge's capacity, popped the same way.
          return timed(count, [env] {
            env->PushLocalFrame(8);
            env->PopLocalFrame(nullptr);
          });
        }},
       {"getenv",
        [](int64_t count) {
          return timed(count,
                       [] { benchmark::DoNotOptimize(android::AndroidRuntime::getJNIEnv()); });
        }},
       {"findclass",
        [env](int64_t count) {
          return timed(count, [env] { env->DeleteLocalRef(env->FindClass("[I")); });
        }},
       {"logs", [](int64_t count) {
          return timed(count, [] {
            __android_log_print(ANDROID_LOG_DEBUG, kTag, "gestureCallback with gesture id");
            __android_log_print(ANDROID_LOG_ERROR, kTag, "gestureCallback: NewObject succeeded");
          });
        }}});
  const auto shareOfFloor = [&parts](const char* arm) {
    const size_t part = parts.arm(arm);
    return [part](const std::vector<double>& r) { return paired::Pair{r[part], r[0]}; };
  };
  report.row(
      "bridge only: its local frame (Push/PopLocalFrame(8)) alone, share of the 0-track floor",
      parts, shareOfFloor("frame"));
  report.row("bridge only: AndroidRuntime::getJNIEnv() alone, share of the 0-track floor", parts,
             shareOfFloor("getenv"));
  report.row("floor and bridge: FindClass(\"[I\"), share of the 0-track floor", parts,
             shareOfFloor("findclass"));
  report.row("floor and bridge: the two log calls, share of the 0-track floor", parts,
             shareOfFloor("logs"));

  report.gate("bridge heap allocations per delivery", fixture.tally, 0);
}

}  // namespace delivery
