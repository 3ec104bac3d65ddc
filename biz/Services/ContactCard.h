// The contact card (vCard 3.0) of an invitation: the own card written for upload, and the reader
// of a received card's X-VIDEO line.
#pragma once

#include <optional>
#include <string>
#include <string_view>

// The fields of the own card.
struct OwnCard {
    std::string name;       // as given with the invitation
    std::string keloNumber;
    std::string uid;
    std::string nickname;
    std::string headUrl;
};

// The card's lines, each ended by CR LF; values lose their control characters and are UTF-8.
std::string WriteContactCard(const OwnCard& card);

// The value of the card's last line containing "X-VIDEO" (the text after its first ':'), without
// control characters; nothing when no line has one.
std::optional<std::string> ReadCardVideoLine(std::string_view card);
