-- Routines that only the owner's own functions call: the deletion of a contact without the
-- administrators' check and the registration it makes (delete_contact runs it).
REVOKE EXECUTE ON FUNCTION delete_contact$(integer) FROM PUBLIC, :"server_role";
