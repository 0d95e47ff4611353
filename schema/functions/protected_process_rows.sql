-- Zones, processes and resource groups with an id below 0 are the installation's own (the
-- database gives ids from 1 up): deleting one is refused with ORA-20001, also when the delete
-- comes through a key's cascade, so that deleting a zone or a process that holds one is
-- refused as a whole. Nothing else refuses a delete of these tables. The trigger's arguments:
-- what the row is (as the message names it) and its id column. A key's cascade runs it as the
-- tables' owner: the owner's, with a search path of its own and every name qualified.
CREATE OR REPLACE FUNCTION refuse_protected_delete() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  PERFORM public.raise_application_error(-20001, 'Нельзя удалить ' || TG_ARGV[0] || ' '
    || (to_jsonb(OLD) ->> TG_ARGV[1]) || ': запись принадлежит установке');
  RETURN OLD;
END $$;
CREATE TRIGGER zones_protected BEFORE DELETE ON zones
  FOR EACH ROW WHEN (OLD.zone_id < 0) EXECUTE FUNCTION refuse_protected_delete('зону', 'zone_id');
CREATE TRIGGER processes_protected BEFORE DELETE ON processes
  FOR EACH ROW WHEN (OLD.process_id < 0)
  EXECUTE FUNCTION refuse_protected_delete('процесс', 'process_id');
CREATE TRIGGER process_groupresources_protected BEFORE DELETE ON process_groupresources
  FOR EACH ROW WHEN (OLD.pg_id < 0)
  EXECUTE FUNCTION refuse_protected_delete('группу ресурсов', 'pg_id');
