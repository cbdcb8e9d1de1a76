/*
 * Lists the products the web service offers beside the installed versions, and downloads or starts
 * their installers. The version list arrives through changeListenerCallback(), and the timer
 * repaints regularly and asks again while the list is empty. Painting does more than draw:
 * paintRow() creates each row's link and button on first sight, places them and sets the button's
 * state from the files on disk. Row order ties it together, because buttonClicked() finds the
 * product by the button's index and then chooses between download() and install().
 */
#include "AutoUpdaterUI.h"

#include "StyleSheet.h"
#include "core/SharedHeader.h"
#include "online/UpdateSignature.h"
#include "online/WebServiceSettings.h"
#include "shared/PostNotification.h"
#include "shared/SystemOpener.h"

namespace
{
juce::ValueTree childOf (const juce::ValueTree& userData, const juce::String& name)
{
    // An Identifier must not be empty, so a name of which nothing is left gives an invalid tree,
    // the same answer as for a product that is not there.
    const auto id = sanitiseIdentifier (name);
    return id.isEmpty() ? juce::ValueTree() : userData.getChildWithName (id);
}

void deleteWithSignature (const juce::File& installer)
{
    // The two files go together, so that no signature is left to be matched with a later installer
    // of the same name.
    installer.deleteFile();
    UpdateSignature::signatureFileFor (installer).deleteFile();
}
} // namespace

//==============================================================================
AutoUpdaterUI::ProductLink::ProductLink (const juce::String& linkText, const juce::URL& address)
    : juce::HyperlinkButton (linkText, address)
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

void AutoUpdaterUI::ProductLink::clicked()
{
    // JUCE's own hyperlink would hand the address to a shell.
    SystemOpener::openWebPage (getURL());
}

//==============================================================================
AutoUpdaterUI::AutoUpdaterUI (AutoUpdater* updater, juce::ValueTree userDataToUse)
    : autoUpdater (updater)
    , userData (userDataToUse)
{
    // Clears out old installers before any row is painted, so that none of them is offered for
    // installation.
    deleteOldInstallers (juce::Time::getCurrentTime());

    // Registered before the request is sent, so that the answer cannot arrive unheard.
    webClient.addChangeListener (this);
    requestVersions();

    setSize (initialWidth, initialHeight);
    startTimer (timerPeriodMs);
}

AutoUpdaterUI::~AutoUpdaterUI()
{
    // Timer and listener are stopped before the members go, so that no callback reaches a
    // half-destroyed panel.
    stopTimer();
    webClient.removeChangeListener (this);
}

void AutoUpdaterUI::deleteOldInstallers (juce::Time now)
{
    for (const auto& file : updatesFolder.findChildFiles (juce::File::findFiles, true, "*.pkg;*.exe"))
    {
        // Milliseconds to seconds to days: 172,800,000 ms are 172,800 s, or 2 days. A file dated
        // in the future gets a negative age and stays.
        const auto ageDays = (double) (now - file.getLastModificationTime()).inMilliseconds() * 0.001 / 86400.0;

        if (ageDays > maximumInstallerAgeDays && file.existsAsFile())
            deleteWithSignature (file);
    }
}

bool AutoUpdaterUI::hasProduct (const juce::String& name) const
{
    return childOf (userData, name).isValid();
}

float AutoUpdaterUI::getInstalledVersion (const juce::String& name) const
{
    const auto child = childOf (userData, name);
    // A missing product and one without a version both give 0. Where that difference matters,
    // hasProduct() has to be asked.
    return child.isValid() ? (float) child.getProperty ("version", 0.0) : 0.0f;
}

juce::String AutoUpdaterUI::checkingText (juce::uint32 milliseconds)
{
    // One to four dots, one more each quarter of a second: at 1600 ms the remainder 600 / 250
    // gives 2, so three dots. The same number on both sides keeps the words in the middle.
    const auto dots = juce::String::repeatedString (".", 1 + (int) (milliseconds % 1000) / 250);
    return dots + " Checking Online " + dots;
}

//==============================================================================
juce::File AutoUpdaterUI::localFileFor (const juce::URL& address)
{
    // Escapes are resolved before the name is cut off, so an escaped slash counts as a separator
    // too: "a%2Fb.pkg" becomes "a/b.pkg" and then "b.pkg". The query part of the address is left
    // out.
    const auto path = juce::URL::removeEscapeChars (address.getSubPath (false));
    const auto name = path.fromLastOccurrenceOf ("/", false, false).fromLastOccurrenceOf ("\\", false, false);

    // A name from the server must not point at the folder itself, its parent
    // or anything outside it.
    if (name.isEmpty() || name == "." || name == ".." || name.containsAnyOf ("/\\")
        || name.containsChar (0) || juce::File::createLegalFileName (name) != name)
        return {};

    // The finished path is tested as well as the name: the file must lie directly in the updates
    // folder. An empty File tells callers that the address gives no usable name.
    const auto file = updatesFolder.getChildFile (name);

    if (file.getParentDirectory() != updatesFolder)
        return {};

    // A folder with the installer's name would block the download and is removed, even when the
    // call comes from painting. A link to a folder is left alone.
    if (file.isDirectory() && ! file.isSymbolicLink())
        file.deleteRecursively();

    return file;
}

bool AutoUpdaterUI::isPresent (const juce::File& local) const
{
    // A download writes straight into its target: a file still being written
    // is not an installer yet.
    return local.existsAsFile()
           && ! webClient.isDownloading (local.getFullPathName())
           && ! webClient.isDownloading (UpdateSignature::signatureFileFor (local).getFullPathName());
}

//==============================================================================
void AutoUpdaterUI::requestVersions()
{
    webClient.getCurrentVersions();
}

void AutoUpdaterUI::timerCallback()
{
    // Asks again for as long as there is no list, so a failed request repeats itself. The thread
    // test prevents a second request while one is running.
    if ((! versions.isValid() || versions.getNumChildren() == 0) && ! webClient.isThreadRunning())
        requestVersions();

    // Repainting moves the dots on and also lets the buttons notice files that have arrived, since
    // their state is worked out in paintRow().
    repaint();
}

void AutoUpdaterUI::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &webClient)
        return;

    webClient.purgeResponses();

    // Copied inside the lock and used outside it, so the lock is held only briefly. The test for
    // an empty list and the read share one lock, because the list could change between two.
    API_Response last;

    {
        const juce::ScopedLock sl (webClient.responses.getLock());

        if (webClient.responses.isEmpty())
            return;

        // Only the newest answer counts. Trees are compared by identity, not content, so a new
        // answer replaces the list even when it says the same.
        last = webClient.responses.getLast();
    }

    // A finished download's entry has an empty tree: the list is asked for
    // again and the rows show the file that arrived.
    if (last.tree.isValid() && last.tree != versions)
        versions = last.tree;
}

//==============================================================================
float AutoUpdaterUI::columnWidth() const
{
    // A quarter of the width inside the margins: three columns with headers and a fourth for the
    // buttons.
    return (float) (getWidth() - 2 * margin) * 0.25f;
}

void AutoUpdaterUI::paint (juce::Graphics& g)
{
    updateColours();
    const auto textColour = findColour (StyleSheet::textColourId);

    // The headers are drawn in this state too, but no rows, since an invalid tree has no children.
    if (! versions.isValid() || versions.getNumChildren() == 0)
    {
        g.setColour (textColour);
        g.setFont (juce::Font (15.0f, juce::Font::plain));
        g.drawFittedText (checkingText (clock()), getLocalBounds(), juce::Justification::centred, 1);
    }

    const auto w = columnWidth();
    g.setColour (textColour);
    g.setFont (juce::Font (12.0f, juce::Font::italic));

    const char* headers[] = { "Software", "Installed", "Available" };

    for (int i = 0; i < 3; ++i)
        g.drawText (headers[i], juce::Rectangle<float> ((float) (int) (margin + w * (float) i), (float) headerY, (float) (int) w, (float) rowHeight).toNearestInt(), juce::Justification::centred, true);

    int y = firstRowY;

    for (int j = 0; j < versions.getNumChildren(); ++j)
    {
        paintRow (g, versions.getChild (j), j, y);
        y += rowPitch;
    }

    // The height grows until all rows fit and is not reduced here. After the change the condition
    // is false, so the next paint leaves the size alone.
    if (y + bottomSpace > getHeight())
        setSize (getWidth(), y + bottomSpace);
}

void AutoUpdaterUI::paintRow (juce::Graphics& g, const juce::ValueTree& row, int index, int y)
{
    const auto w = columnWidth();
    // Two pixels less than the column, which leaves a gap between neighbouring cells.
    const auto cellWidth = (int) (w - 2.0f);
    const auto boxAt = [&] (int column)
    { return juce::Rectangle<int> ((int) (margin + w * (float) column), y, cellWidth, rowHeight); };

    const auto name = row.getProperty ("product").toString();
    // Each row turns the hue by a further 0.02, so the sixth row, index 5, is 0.10 away from the
    // first.
    const auto cell = findColour (StyleSheet::deepBackgroundColourId).withRotatedHue (0.02f * (float) index).withAlpha ((juce::uint8) 230);

    g.setColour (cell);
    g.fillRect (boxAt (0));

    // Rows are painted in ascending order from 0, so the index equals the array's size exactly
    // when the row has no link yet. Later paints reuse the link. The buttons below grow the same
    // way.
    if (index == productLinks.size())
    {
        auto* link = productLinks.add (new ProductLink (name, WebServiceSettings::webUrl ("products/" + sanitiseIdentifier (name))));
        addAndMakeVisible (link);
    }

    if (auto* link = productLinks[index])
    {
        link->setButtonText (name);
        link->setBounds (boxAt (0));
    }

    const auto drawNumber = [&] (int column, float value)
    {
        g.setColour (cell);
        g.fillRect (boxAt (column));
        g.setColour (findColour (StyleSheet::textColourId));
        g.setFont (juce::Font (15.0f, juce::Font::plain));
        g.drawText (juce::String (value, 2), boxAt (column), juce::Justification::centred, true);
    };

    // The service's version is read as text and turned into a float, the type
    // getInstalledVersion() returns, so the two can be compared directly.
    const auto available = row.getProperty ("version").toString().getFloatValue();
    drawNumber (1, getInstalledVersion (name));
    drawNumber (2, available);

    const auto local = localFileFor (juce::URL (row.getProperty ("download").toString()));

    if (index == actionButtons.size())
    {
        auto* button = actionButtons.add (new juce::TextButton ("Download", "Download"));
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xffffa500));
        button->setToggleState (true, juce::dontSendNotification);
        addAndMakeVisible (button);
        button->setConnectedEdges (juce::Button::ConnectedOnLeft);
        // The button's place in the array is its row's number, which buttonClicked() relies on.
        button->addListener (this);
    }

    if (auto* button = actionButtons[index])
    {
        setButtonState (*button, name, available, local);
        button->setBounds (boxAt (3));
    }
}

void AutoUpdaterUI::setButtonState (juce::TextButton& button, const juce::String& name, float available, const juce::File& local)
{
    // An address without a usable file name counts as not present, so such a row can show a
    // download but no installation.
    const auto present = local != juce::File() && isPresent (local);

    // Products not in the user's tree are handled apart: their installed version reads as 0, which
    // says nothing about an update.
    if (! hasProduct (name))
    {
        if (present)
        {
            button.setButtonText ("Install");
            button.setColour (juce::TextButton::textColourOffId, findColour (StyleSheet::complementColourId));
        }
        else
        {
            button.setButtonText ("Download");
        }

        return;
    }

    const auto installed = getInstalledVersion (name);

    // With 1.20 installed and 1.25 available the button reads "Get Update", and "Install" once the
    // installer and its signature have been fetched.
    if (installed < available)
    {
        if (present)
        {
            button.setButtonText ("Install");
            button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff0000ff));
            button.setColour (juce::TextButton::textColourOffId, findColour (StyleSheet::complementColourId));
            button.setColour (StyleSheet::raisedPanelColourId, juce::Colour (0xff008000));
        }
        else
        {
            button.setButtonText ("Get Update");
            button.setColour (juce::TextButton::buttonColourId, juce::Colour (0xff008000));
            button.setColour (StyleSheet::raisedPanelColourId, juce::Colour (0xff9acd32));
        }

        button.setToggleState (true, juce::dontSendNotification);
    }
    else if (installed == available)
    {
        button.setButtonText ("Up To Date");
        button.setColour (StyleSheet::raisedPanelColourId, juce::Colour (0xffd3d3d3));
        button.setEnabled (false);

        // The installed version is the latest: a left-over installer is of
        // no use.
        if (present)
            deleteWithSignature (local);
    }
    else
    {
        // An older version than the one in place is never offered.
        button.setEnabled (false);
    }
}

bool AutoUpdaterUI::offersVersion (const juce::String& name, float available) const
{
    // The same rule that setButtonState() shows: with 1.30 installed and 1.25 listed the answer is
    // false, for a product the user does not have it is true.
    return ! hasProduct (name) || getInstalledVersion (name) < available;
}

//==============================================================================
void AutoUpdaterUI::buttonClicked (juce::Button* button)
{
    // Gives -1 for a button that is not in the array. Otherwise the index is also the product's
    // place in the version list.
    const auto row = actionButtons.indexOf (dynamic_cast<juce::TextButton*> (button));

    if (row < 0)
        return;

    const auto product = versions.getChild (row);
    const auto version = product.getProperty ("version").toString();

    // A service may list an older version than the one in place: nothing is
    // fetched or started for it.
    if (! offersVersion (product.getProperty ("product").toString(), version.getFloatValue()))
        return;

    const juce::URL address (product.getProperty ("download").toString());
    const auto local = localFileFor (address);

    if (local == juce::File())
        return;

    // Three cases: no file starts the download, a complete one the installation, and one still
    // being written is left alone, so impatient clicks do nothing.
    if (! local.existsAsFile())
        download (address, local);
    else if (isPresent (local))
        install (local, version);
}

void AutoUpdaterUI::download (const juce::URL& address, const juce::File& local)
{
    // Installers come only from the maker's own addresses, each with its
    // signature beside it; a signature of an earlier file must not stay.
    if (! WebServiceSettings::isServiceAddress (address))
        return;

    const auto signature = UpdateSignature::signatureFileFor (local);

    // A signature that is being fetched right now is not deleted under the running download.
    if (! webClient.isDownloading (signature.getFullPathName()))
        signature.deleteFile();

    // The full target path is also the key under which isPresent() asks whether a download is
    // running, so both must be formed in the same way.
    webClient.queueDownload (UpdateSignature::signatureUrlFor (address), signature.getFullPathName());
    webClient.queueDownload (address, local.getFullPathName());
}

void AutoUpdaterUI::install (const juce::File& local, const juce::String& version)
{
    // Only an installer that the maker signed for this name and version is
    // ever started, and only by the user's click. A download (the update
    // check's too) may rewrite the file in the updates folder at any time,
    // so what is checked and started is a private copy of it.
    const auto copy = UpdateSignature::checkedPrivateCopy (local, version);

    // An empty File means that the check failed. That case and a copy that could not be opened
    // both continue to the clean-up below.
    if (copy != juce::File() && SystemOpener::openFile (copy))
    {
        // The plug-in's own file stays where it is: moving a loaded module
        // away is not safe here, and the installer replaces it.
        postNotification ("You may need to quit the DAW to Install");
        // The private copy is left in place here, since the installer has just been started from
        // it.
        setVisible (false);
        return;
    }

    // The copy goes together with the folder it lies in, so nothing remains of an attempt that
    // failed.
    if (copy != juce::File())
        copy.getParentDirectory().deleteRecursively();

    sendErrorEmail ("ERROR", "Could not run installer");
    // With the download and its signature gone, buttonClicked() finds no file the next time and
    // fetches both anew instead of failing on the same one again.
    deleteWithSignature (local);
    postNotification ("Could not run installer");
}
