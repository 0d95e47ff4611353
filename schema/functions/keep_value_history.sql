-- Fills the history tables doc_properties_ext and doc_references_ext as values and
-- references change.

-- The history triggers run as the tables' owner when a key's cascade deletes a document's rows:
-- they and what they call are the owner's, each with a search path of its own and every name
-- qualified (rights/050_script_role.sql).

-- The user of a change: the registered user, NULL when the session has not registered.
CREATE OR REPLACE FUNCTION history_user$() RETURNS integer
LANGUAGE plpgsql STABLE SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  RETURN compat.registration_get('user_id');
END $$;

CREATE OR REPLACE FUNCTION doc_properties_keep() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF TG_OP = 'DELETE' THEN
    INSERT INTO public.doc_properties_ext (document_id, docprop_id, repeat, plural, multi,
      doc_prop_value, doc_prop_clob, action, xdate, xuser) VALUES (OLD.document_id, OLD.docprop_id, OLD.repeat,
      OLD.plural, OLD.multi, OLD.doc_prop_value, OLD.doc_prop_clob, -1, localtimestamp(0),
      public.history_user$());
    RETURN OLD;
  END IF;
  INSERT INTO public.doc_properties_ext (document_id, docprop_id, repeat, plural, multi,
      doc_prop_value, doc_prop_clob, action, xdate, xuser) VALUES (NEW.document_id, NEW.docprop_id, NEW.repeat,
    NEW.plural, NEW.multi, NEW.doc_prop_value, NEW.doc_prop_clob, 1, localtimestamp(0),
    public.history_user$());
  RETURN NEW;
END $$;
CREATE OR REPLACE TRIGGER doc_properties_keep AFTER INSERT OR UPDATE OR DELETE ON doc_properties
  FOR EACH ROW EXECUTE FUNCTION doc_properties_keep();

CREATE OR REPLACE FUNCTION doc_references_keep() RETURNS trigger
LANGUAGE plpgsql SET search_path = pg_catalog, pg_temp AS $$
BEGIN
  IF TG_OP = 'DELETE' THEN
    INSERT INTO public.doc_references_ext (docsource_id, docpropsource_id, doctarget_id, repeat,
      action, xdate, xuser) VALUES (OLD.docsource_id, OLD.docpropsource_id,
      OLD.doctarget_id, OLD.repeat, -1, localtimestamp(0), public.history_user$());
    RETURN OLD;
  END IF;
  INSERT INTO public.doc_references_ext (docsource_id, docpropsource_id, doctarget_id, repeat,
      action, xdate, xuser) VALUES (NEW.docsource_id, NEW.docpropsource_id,
    NEW.doctarget_id, NEW.repeat, 1, localtimestamp(0), public.history_user$());
  RETURN NEW;
END $$;
CREATE OR REPLACE TRIGGER doc_references_keep AFTER INSERT OR UPDATE OR DELETE ON doc_references
  FOR EACH ROW EXECUTE FUNCTION doc_references_keep();
