# tests: logic
