// The VST 2 groups made only of the checks every format takes: state (the chunk, or the
// parameters' bank where the effect keeps no chunk) and concurrency (values read while the
// audio thread processes, and changes from another thread, which VST 2 takes).
#include "host/validate/hosted_checks.h"
#include "host/validate/validation.h"

void checkState(const ValidationOptions& options, CheckLog& log)
{
    checkHostedState(options, log, hostedFactory(options), StateRefusal::Unseen);
}

void checkConcurrency(const ValidationOptions& options, CheckLog& log)
{
    const HostedFactory make = hostedFactory(options);
    checkHostedValuesWhileProcessing(options, log, make);
    checkHostedChangesWhileProcessing(options, log, make);
}
