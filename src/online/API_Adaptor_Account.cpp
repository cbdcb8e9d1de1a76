// The web client's account requests: log-in, sign-up, the user's record, the
// profile and its picture, the product versions, and error reports.

#include "API_Adaptor.h"

#include "JsonToJuceReader.h"
#include "shared/MySharedData.h"
#include "shared/PostNotification.h"

namespace
{
/** An answer as a tree of the given type; without properties when there was
    no answer or it was not JSON. */
juce::ValueTree parsedAs (const juce::Identifier& type, const juce::String& text)
{
    juce::ValueTree tree (type);
    JsonToJuceReader().parse (text, tree);
    return tree;
}

/** Posts a request that carries a password. It goes to the configured
    endpoint only, stays on its origin through any redirect (as every request
    to the service does) and is never queued or cached: the URL holding the
    password ends with this call. */
juce::String postCredentials (const juce::URL& url, int connectionTimeoutMs)
{
    return API_Adaptor::readReplyNow (url, connectionTimeoutMs);
}

/** The last component of a path (the whole path when it has none), made safe
    for a multipart header line. */
juce::String uploadFileName (const juce::String& path)
{
    auto name = path.fromLastOccurrenceOf ("/", false, false);

    for (auto c : juce::StringArray { "\"", "\r", "\n" })
        name = name.replace (c, "_");

    return name;
}
} // namespace

//==============================================================================
juce::ValueTree API_Adaptor::logIn (const juce::String& email, const juce::String& password)
{
    const auto url = apiUrl ("customer/login/")
                         .withParameter ("email", email)
                         .withParameter ("password", password);

    return parsedAs ("response", postCredentials (url, logInConnectionTimeoutMs));
}

juce::ValueTree API_Adaptor::signUp (const juce::String& email, const juce::String& userName, const juce::String& password)
{
    const auto url = apiUrl ("customer/register/")
                         .withParameter ("email", email)
                         .withParameter ("password", password)
                         .withParameter ("user_name", userName);

    return parsedAs ("response", postCredentials (url, signUpConnectionTimeoutMs));
}

juce::ValueTree API_Adaptor::fetchUserData (const juce::String& email, bool now)
{
    const auto url = apiUrl ("registration/get_user_info/").withParameter ("user_email", email);

    if (! now)
    {
        queueRequest (url, apiFormPost, {});
        return {};
    }

    return parsedAs ("userData", readReplyNow (url, userDataConnectionTimeoutMs));
}

juce::ValueTree API_Adaptor::getUserInfo (int userId)
{
    if (userId > 0)
        queueRequest (apiUrl ("registration/get_user_info/").withParameter ("user_id", juce::String (userId)), apiFormPost, {});

    return {};
}

void API_Adaptor::setUserInfo (const juce::ValueTree& info)
{
    auto url = apiUrl ("registration/set_user_info/")
                   .withParameter ("user_email", MySharedData::getPublishedAccount().email);

    for (int i = 0; i < info.getNumProperties(); ++i)
    {
        const auto name = info.getPropertyName (i);
        const auto text = info[name].toString();

        if (text.isNotEmpty())
            url = url.withParameter (name.toString(), text);
    }

    readReplyNow (url, setUserInfoConnectionTimeoutMs);
}

void API_Adaptor::uploadProfileImage (const juce::String& imagePath)
{
    if (! juce::File::isAbsolutePath (imagePath))
        return;

    juce::MemoryBlock bytes;

    // The picture the user chose, whatever its real format, goes as a JPEG.
    if (! juce::File (imagePath).existsAsFile() || ! juce::File (imagePath).loadFileAsData (bytes))
        return;

    const auto account = MySharedData::getPublishedAccount();
    const auto url = apiUrl ("registration/upload_profile_image/")
                         .withDataToUpload ("profile_image", uploadFileName (imagePath), bytes, "image/jpeg")
                         .withParameter ("user_email", account.hasEmail ? account.email : juce::String ("none"));

    const auto text = readReplyNow (url, profileImageConnectionTimeoutMs);
    juce::ValueTree answer ("response");

    // Empty or blank text would parse as JSON without content: it is no
    // answer, and a dead connection must not pass for a success.
    if (text.trim().isEmpty() || ! JsonToJuceReader().parse (text, answer))
    {
        postNotification ("connection error");
        sendErrorEmail ("ERROR", "connection error trying to upload preset");
        return;
    }

    if (answer.hasProperty ("errorMessage"))
    {
        const auto message = answer["errorMessage"].toString();
        postNotification (message);
        sendErrorEmail ("ERROR", "connection error " + message);
        return;
    }

    postNotification ("Profile Updated");
}

void API_Adaptor::getCurrentVersions()
{
    queueRequest (apiUrl ("updates/get_all_current_versions/").withParameter ("OS", "Windows"), apiFormPost, {});
}

//==============================================================================
void sendErrorEmail (const juce::String& subject, const juce::String& message)
{
    const auto url = API_Adaptor::apiUrl ("send_error_email/")
                         .withParameter ("subject", subject)
                         .withParameter ("message", message);

    API_Adaptor::readReplyNow (url, API_Adaptor::errorReportConnectionTimeoutMs);
}
