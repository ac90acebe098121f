/* A VST 2 plug-in that stands in front of another and writes every call between the host
 * and that plug-in to a log: what a host really sends, in which order, on which thread.
 *
 *   cc -shared -fPIC -O1 -o Veltrana.so vst2_call_log.c -ldl -lpthread
 *   VST2_CALL_LOG_TARGET=/path/to/real/Veltrana.so VST2_CALL_LOG=/tmp/calls.log host ...
 *
 * Give the built file the real plug-in's file name in a folder of its own, so that the host
 * lists the same name. Processing calls are logged as runs ("process x N, F frames") rather
 * than one line each. For host trials only: it declares just the few interface facts it
 * needs and is never shipped.
 */
#include <dlfcn.h>
#include <inttypes.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

/* The host gets a copy of the plug-in's effect record whose function pointers lead here, and the
   plug-in gets hostCallback in place of the host's own callback. Each call is matched to its slot
   in instances, logged or counted, and passed on with the record the other side knows.
   VSTPluginMain sets this up and has to store the host's callback before it runs the plug-in's
   entry. Process calls are only added up, and the next dispatcher or setParameter call on that
   instance writes them out as one line. */
typedef struct Effect Effect;
typedef intptr_t (*HostCallback)(Effect*, int32_t, int32_t, intptr_t, void*, float);
typedef intptr_t (*Dispatcher)(Effect*, int32_t, int32_t, intptr_t, void*, float);
typedef void (*Process)(Effect*, float**, float**, int32_t);
typedef void (*SetParameter)(Effect*, int32_t, float);
typedef float (*GetParameter)(Effect*, int32_t);

/* The effect record's layout (192 bytes on x86-64). */
struct Effect {
    /* Host and plug-in read this record by offset, so the order and types of the fields must not
       change. On x86-64 the compiler puts 4 bytes of padding after magic to align the pointers. */
    int32_t magic;
    Dispatcher dispatcher;
    Process process;
    SetParameter setParameter;
    GetParameter getParameter;
    int32_t numPrograms, numParams, numInputs, numOutputs, flags;
    intptr_t resvd1, resvd2;
    int32_t initialDelay, realQualities, offQualities;
    float ioRatio;
    void* object;
    void* user;
    int32_t uniqueID, version;
    Process processReplacing;
    void* processDoubleReplacing;
    /* Fills the record up to its full size: the fields before it end at byte 136, and 136 + 56 =
       192. The memcpy in VSTPluginMain copies this area too. */
    char future[56];
};

/* Slots are not reused after effClose, so this limits the instances created over the whole life of
   the process, not those open at one time. */
enum { kMaxInstances = 64 };

static struct {
    /* The record handed to the host. It lives in a static array, so its address stays fixed and
       can serve to identify the instance. */
    Effect outer;
    /* Owned by the real plug-in. It stays null until the plug-in's entry has returned an effect. */
    Effect* inner;
    int processRun;        /* calls in the current run of process calls */
    long long processFrames;
    /* Not reset when a run ends, so a run's first frame can be worked out from it. */
    long long totalFrames;
} instances[kMaxInstances];
static int instanceCount;
/* Guards the run counters and the handing out of slots, since processing usually runs on a
   different thread from the other calls. It is not recursive, so it must not be held while calling
   into the plug-in or the host, which may call back in. */
static pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
static FILE* logFile;
static HostCallback host;

static const char* dispatcherName(int32_t op)
{
    /* The position in the table is the opcode, so an entry may not be dropped or moved. For
       example, names[19] is "effEditIdle", the opcode that VST_dispatcher leaves out of the log. */
    static const char* names[] = {
        "effOpen", "effClose", "effSetProgram", "effGetProgram", "effSetProgramName", "effGetProgramName",
        "effGetParamLabel", "effGetParamDisplay", "effGetParamName", "effGetVu", "effSetSampleRate",
        "effSetBlockSize", "effMainsChanged", "effEditGetRect", "effEditOpen", "effEditClose", "effEditDraw",
        "effEditMouse", "effEditKey", "effEditIdle", "effEditTop", "effEditSleep", "effIdentify", "effGetChunk",
        "effSetChunk", "effProcessEvents", "effCanBeAutomated", "effString2Parameter",
        "effGetNumProgramCategories", "effGetProgramNameIndexed", "effCopyProgram", "effConnectInput",
        "effConnectOutput", "effGetInputProperties", "effGetOutputProperties", "effGetPlugCategory",
        "effGetCurrentPosition", "effGetDestinationBuffer", "effOfflineNotify", "effOfflinePrepare",
        "effOfflineRun", "effProcessVarIo", "effSetSpeakerArrangement", "effSetBlockSizeAndSampleRate",
        "effSetBypass", "effGetEffectName", "effGetErrorText", "effGetVendorString", "effGetProductString",
        "effGetVendorVersion", "effVendorSpecific", "effCanDo", "effGetTailSize", "effIdle", "effGetIcon",
        "effSetViewPosition", "effGetParameterProperties", "effKeysRequired", "effGetVstVersion",
        "effEditKeyDown", "effEditKeyUp", "effSetEditKnobMode", "effGetMidiProgramName",
        "effGetCurrentMidiProgram", "effGetMidiProgramCategory", "effHasMidiProgramsChanged",
        "effGetMidiKeyName", "effBeginSetProgram", "effEndSetProgram", "effGetSpeakerArrangement",
        "effShellGetNextPlugin", "effStartProcess", "effStopProcess", "effSetTotalSampleToProcess",
        "effSetPanLaw", "effBeginLoadBank", "effBeginLoadProgram", "effSetProcessPrecision",
        "effGetNumMidiInputChannels", "effGetNumMidiOutputChannels"};
    /* The size is cast to a signed type so that the comparison stays signed. Opcodes outside the
       table get a fixed text, so the %s in the log line always has a string. */
    return op >= 0 && op < (int32_t)(sizeof names / sizeof names[0]) ? names[op] : "eff?";
}

static const char* callbackName(int32_t op)
{
    /* Indexed by opcode as well. "audioMaster5" holds the place of an opcode without a name here
       and keeps audioMasterWantMidi at 6. */
    static const char* names[] = {
        "audioMasterAutomate", "audioMasterVersion", "audioMasterCurrentId", "audioMasterIdle",
        "audioMasterPinConnected", "audioMaster5", "audioMasterWantMidi", "audioMasterGetTime",
        "audioMasterProcessEvents", "audioMasterSetTime", "audioMasterTempoAt",
        "audioMasterGetNumAutomatableParameters", "audioMasterGetParameterQuantization",
        "audioMasterIOChanged", "audioMasterNeedIdle", "audioMasterSizeWindow", "audioMasterGetSampleRate",
        "audioMasterGetBlockSize", "audioMasterGetInputLatency", "audioMasterGetOutputLatency",
        "audioMasterGetPreviousPlug", "audioMasterGetNextPlug", "audioMasterWillReplaceOrAccumulate",
        "audioMasterGetCurrentProcessLevel", "audioMasterGetAutomationState", "audioMasterOfflineStart",
        "audioMasterOfflineRead", "audioMasterOfflineWrite", "audioMasterOfflineGetCurrentPass",
        "audioMasterOfflineGetCurrentMetaPass", "audioMasterSetOutputSampleRate",
        "audioMasterGetOutputSpeakerArrangement", "audioMasterGetVendorString", "audioMasterGetProductString",
        "audioMasterGetVendorVersion", "audioMasterVendorSpecific", "audioMasterSetIcon", "audioMasterCanDo",
        "audioMasterGetLanguage", "audioMasterOpenWindow", "audioMasterCloseWindow", "audioMasterGetDirectory",
        "audioMasterUpdateDisplay", "audioMasterBeginEdit", "audioMasterEndEdit"};
    return op >= 0 && op < (int32_t)(sizeof names / sizeof names[0]) ? names[op] : "audioMaster?";
}

static void say(const char* format, ...)
{
    if (!logFile)
        return;
    struct timespec now;
    /* A monotonic clock does not jump when the system time is set, so differences between lines
       are reliable, but the stamps are not times of day. */
    clock_gettime(CLOCK_MONOTONIC, &now);
    /* A line is built from several writes. Holding the stream's lock across them keeps lines from
       different threads from mixing. */
    flockfile(logFile);
    /* Nanoseconds are cut to microseconds and padded to six digits: 1234567 ns prints as 001234.
       The kernel's thread ID follows the t. */
    fprintf(logFile, "%ld.%06ld t%ld ", (long)now.tv_sec, now.tv_nsec / 1000, (long)syscall(SYS_gettid));
    va_list args;
    va_start(args, format);
    vfprintf(logFile, format, args);
    va_end(args);
    fputc('\n', logFile);
    /* Flushed line by line, so the last calls before a host crash are in the file. */
    fflush(logFile);
    funlockfile(logFile);
}

static int slotOfOuter(Effect* e)
{
    for (int i = 0; i < instanceCount; ++i)
        if (&instances[i].outer == e)
            return i;
    return -1;
}

/* A pointer not recorded in any slot comes back unchanged. That is the case while the plug-in's
   entry is still running, because inner is stored only afterwards. */
static Effect* outerOfInner(Effect* e)
{
    for (int i = 0; i < instanceCount; ++i)
        if (instances[i].inner == e)
            return &instances[i].outer;
    return e;
}

/* Ends a run of process calls in the log before any other call of that instance. */
static void endProcessRun(int slot)
{
    /* Callers hold lock around this. A slot of -1 or an empty run writes nothing. */
    if (slot >= 0 && instances[slot].processRun > 0) {
        /* The start is the total minus the run. With 1024 frames done earlier and then three calls
           of 512, the total is 2560 and the run 1536, so the line says "from frame 1024". */
        say("#%d process x %d, %lld frames (from frame %lld)", slot, instances[slot].processRun,
            instances[slot].processFrames, instances[slot].totalFrames - instances[slot].processFrames);
        instances[slot].processRun = 0;
        instances[slot].processFrames = 0;
    }
}

/* Opcodes whose ptr is a buffer that the plug-in fills with text: program, parameter, effect,
   vendor and product names, and parameter labels and displays. Only add opcodes that leave a
   terminated string there, since the result is printed as one. */
static int isTextOut(int32_t op)
{
    return op == 5 || op == 6 || op == 7 || op == 8 || op == 29 || op == 45 || op == 47 || op == 48;
}

static intptr_t VST_dispatcher(Effect* e, int32_t op, int32_t index, intptr_t value, void* ptr, float opt)
{
    int slot = slotOfOuter(e);
    Effect* inner = instances[slot].inner;
    pthread_mutex_lock(&lock);
    /* Done before the idle test below, so an idle call also splits a process run although it gets
       no line itself. */
    endProcessRun(slot);
    pthread_mutex_unlock(&lock);
    if (op == 19 || op == 53) /* idle: too frequent to log */
        return inner->dispatcher(inner, op, index, value, ptr, opt);
    char in[128] = "";
    /* For effSetProgramName (4) and effCanDo (51) ptr is text from the host. It is copied before
       the call, while it is sure to hold what the host sent, and cut to fit the buffer. */
    if (ptr && (op == 4 || op == 51))
        snprintf(in, sizeof in, " in=\"%s\"", (const char*)ptr);
    /* Runs without the lock, because the plug-in may call the host from here and the host may call
       straight back into this wrapper. */
    intptr_t result = inner->dispatcher(inner, op, index, value, ptr, opt);
    char out[128] = "";
    if (ptr && isTextOut(op))
        snprintf(out, sizeof out, " out=\"%.60s\"", (const char*)ptr);
    /* Written after the call because it includes the result. Host callbacks made during the call
       therefore appear above the line of the call that caused them. */
    say("#%d %s(%d) index=%d value=%" PRIdPTR " opt=%.9g%s -> %" PRIdPTR "%s", slot, dispatcherName(op), op, index,
        value, opt, in, result, out);
    return result;
}

static void VST_setParameter(Effect* e, int32_t index, float value)
{
    int slot = slotOfOuter(e);
    pthread_mutex_lock(&lock);
    endProcessRun(slot);
    pthread_mutex_unlock(&lock);
    /* Logged before it is passed on, unlike dispatcher calls, so automation callbacks that it sets
       off follow it in the log. */
    say("#%d setParameter index=%d value=%.9g", slot, index, value);
    instances[slot].inner->setParameter(instances[slot].inner, index, value);
}

/* Passed on without a log line, and without ending a run of process calls. */
static float VST_getParameter(Effect* e, int32_t index)
{
    int slot = slotOfOuter(e);
    return instances[slot].inner->getParameter(instances[slot].inner, index);
}

/* Only adds to the counters and writes no line, which keeps file output off the processReplacing
   path. The lock is held just for the three additions. */
static void countProcess(int slot, int32_t frames)
{
    pthread_mutex_lock(&lock);
    instances[slot].processRun += 1;
    instances[slot].processFrames += frames;
    instances[slot].totalFrames += frames;
    pthread_mutex_unlock(&lock);
}

static void VST_processReplacing(Effect* e, float** in, float** out, int32_t frames)
{
    int slot = slotOfOuter(e);
    countProcess(slot, frames);
    instances[slot].inner->processReplacing(instances[slot].inner, in, out, frames);
}

static void VST_process(Effect* e, float** in, float** out, int32_t frames)
{
    int slot = slotOfOuter(e);
    countProcess(slot, frames);
    /* Accumulating calls get a line each and are counted as well, so their frames appear again in
       the line that ends the run. */
    say("#%d process (accumulating) %d frames", slot, frames);
    instances[slot].inner->process(instances[slot].inner, in, out, frames);
}

static intptr_t hostCallback(Effect* e, int32_t op, int32_t index, intptr_t value, void* ptr, float opt)
{
    /* The host knows only the outer record, so the plug-in's pointer is exchanged for it. A null
       effect stays null and is logged as #-1. */
    Effect* outer = e ? outerOfInner(e) : NULL;
    intptr_t result = host(outer, op, index, value, ptr, opt);
    if (op != 3) /* audioMasterIdle: too frequent */
        say("#%d -> host %s(%d) index=%d value=%" PRIdPTR " opt=%.9g -> %" PRIdPTR, outer ? slotOfOuter(outer) : -1,
            callbackName(op), op, index, value, opt, result);
    return result;
}

__attribute__((visibility("default"))) Effect* VSTPluginMain(HostCallback hostCallbackIn)
{
    if (!logFile) {
        const char* path = getenv("VST2_CALL_LOG");
        logFile = fopen(path ? path : "/tmp/vst2_call.log", "a");
    }
    /* Set before the plug-in's entry is called, because plug-ins commonly ask for
       audioMasterVersion from inside it and hostCallback forwards through this pointer. */
    host = hostCallbackIn;
    const char* target = getenv("VST2_CALL_LOG_TARGET");
    /* RTLD_NOW makes unresolved symbols fail here rather than in the middle of a call. RTLD_LOCAL
       keeps the target's symbols, among them another VSTPluginMain, out of the global scope. */
    void* library = target ? dlopen(target, RTLD_NOW | RTLD_LOCAL) : NULL;
    if (!library) {
        say("cannot load VST2_CALL_LOG_TARGET=%s: %s", target ? target : "(unset)", dlerror());
        return NULL;
    }
    Effect* (*entry)(HostCallback) = (Effect * (*)(HostCallback)) dlsym(library, "VSTPluginMain");
    /* Older VST 2 plug-ins export their entry point as "main". */
    if (!entry)
        entry = (Effect * (*)(HostCallback)) dlsym(library, "main");
    if (!entry || instanceCount == kMaxInstances)
        return NULL;
    pthread_mutex_lock(&lock);
    /* The slot is taken before the entry runs so that the log can number it. It stays used even if
       the plug-in then returns no effect. */
    int slot = instanceCount++;
    pthread_mutex_unlock(&lock);
    say("#%d entry (pid %d)", slot, (int)getpid());
    Effect* inner = entry(hostCallback);
    if (!inner) {
        say("#%d the plug-in returned no effect", slot);
        return NULL;
    }
    instances[slot].inner = inner;
    Effect* outer = &instances[slot].outer;
    /* Copies the counts, flags, ID and version for the host to read. It has to come before the
       assignments below, which replace the function pointers it brings along. */
    memcpy(outer, inner, sizeof *outer);
    outer->dispatcher = VST_dispatcher;
    outer->setParameter = VST_setParameter;
    outer->getParameter = VST_getParameter;
    outer->process = VST_process;
    outer->processReplacing = VST_processReplacing;
    /* There is no forwarder for double precision. Left in place, the copied pointer would let the
       host call the plug-in directly with the outer record. */
    outer->processDoubleReplacing = NULL;
    /* These two pointers belong to the plug-in's own record, which it still receives on every
       forwarded call, so the host's copy does not need them. */
    outer->object = NULL;
    outer->user = NULL;
    say("#%d effect: %d params, %d programs, %d in, %d out, flags %d, id %d", slot, inner->numParams,
        inner->numPrograms, inner->numInputs, inner->numOutputs, inner->flags, inner->uniqueID);
    return outer;
}

/* The assembler label exports the function as "main" for hosts that look up the older name, while
   the C name stays different because C gives main a fixed meaning. */
__attribute__((visibility("default"))) Effect* vst2CallLogMain(HostCallback h) __asm__("main");
Effect* vst2CallLogMain(HostCallback h) { return VSTPluginMain(h); }
