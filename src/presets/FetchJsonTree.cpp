#include "FetchJsonTree.h"

#include "online/API_Adaptor.h"
#include "online/JsonToJuceReader.h"

API_Response fetchJsonTree (const juce::URL& url)
{
    API_Response response;
    response.url = url;
    response.text = API_Adaptor::readReplyNow (url, API_Adaptor::immediateConnectionTimeoutMs);

    // A text that is not JSON leaves the tree empty.
    JsonToJuceReader().parse (response.text, response.tree);
    response.stamp = juce::Time::getMillisecondCounter();
    return response;
}
