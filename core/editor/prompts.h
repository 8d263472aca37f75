// Texts shared by several prompts of the dialogue.
#pragma once

constexpr const char *return_prompt = "RETURN --> zurueck zu ZAN): ";
constexpr const char *only_1_to_4 = "ZAN-Partition ist nur in Partition 1-4 zulaessig !";
