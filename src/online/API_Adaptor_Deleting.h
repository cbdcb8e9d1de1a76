#pragma once

#include "API_Adaptor.h"

/** A web client that deletes itself once its worker has finished a run
    (whatever is still queued is dropped), or at shutdown if that comes first.
    Always made with new and given its request; its creator keeps no pointer. */
class API_Adaptor_Deleting : public API_Adaptor,
                             public juce::DeletedAtShutdown
{
public:
    API_Adaptor_Deleting() = default;

    void threadFinished() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (API_Adaptor_Deleting)
};
